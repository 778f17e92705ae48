/*
 * Builds the progress line from the figures alone, keeping no state between calls. Helpers pad
 * sizes and times to fixed widths; ProgressLine joins the fields, puts a bar in front when there
 * is room, and otherwise tries shorter joins until one fits. Lengths are counted in bytes, so a
 * name with multi-byte characters may take fewer columns than reckoned.
 */
#include "progress_line.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace tsha::cmd {
namespace {

// Ten columns: "1023.9 MiB", "   512 B  ".
std::string Bytes(double n) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;
  // From 1023.95 on, one decimal would round to 1024.0, so the value moves up a unit and prints as
  // 1.0.
  while (n >= 1023.95 && unit < 6) {
    n /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%6.0f %-3s", n, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%6.1f %-3s", n, kUnits[unit]);
  return text;
}

// Eight columns: " 0:00:07", "99:59:59" at most.
std::string Duration(double seconds) {
  const long s = std::min(static_cast<long>(seconds + 0.5), 99 * 3600L + 59 * 60 + 59);
  char text[32];
  std::snprintf(text, sizeof text, "%2ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

// Cuts text to at most width bytes, never inside a UTF-8 sequence.
std::string Fit(std::string text, std::size_t width) {
  if (text.size() <= width) return text;
  // text[cut] is the first byte dropped; while it is a continuation byte the cut moves back. With
  // width 5 and a three-byte character starting at byte 4, the cut lands on 4 and the whole
  // character goes.
  std::size_t cut = width;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

}  // namespace

std::string ProgressLine(const ProgressFigures& f, int columns) {
  if (columns < 2) return {};
  const std::size_t width = static_cast<std::size_t>(columns) - 1;
  const double rate = f.seconds > 0 ? static_cast<double>(f.done) / f.seconds : 0;

  std::string percent;  // "  42%"
  std::string total;    // " of 1.5 GiB"
  std::string left;     // "  0:00:12 left"
  if (f.total) {
    // More bytes may be done than were summed; taking the larger keeps the unsigned all - f.done
    // below from wrapping.
    const std::uint64_t all = std::max(*f.total, f.done);
    const double share = all == 0 ? 1.0 : static_cast<double>(f.done) / static_cast<double>(all);
    // Stays at 99 even when done equals the total. The cap also keeps the text to two digits, so 3
    // - percent.size() cannot wrap.
    const int whole = std::clamp(static_cast<int>(share * 100), 0, 99);
    percent = std::to_string(whole);
    percent.insert(0, 3 - percent.size(), ' ');
    percent += '%';
    total = " of " + Bytes(static_cast<double>(all));
    left = rate > 0 ? "  " + Duration(static_cast<double>(all - f.done) / rate) + " left"
                    : "  " + std::string(8, ' ') + " left";
  }
  const std::string done = Bytes(static_cast<double>(f.done));
  std::string speed = "  " + Bytes(rate) + "/s";
  if (!f.waitingFor.empty()) {
    // Says what it waits for in place of the figures that would stand still.
    speed = "  waiting for " + f.waitingFor;
    left.clear();
  }

  auto assemble = [&](bool withTotal, bool withLeft, bool withSpeed) {
    std::string line = percent.empty() ? "" : percent + "  ";
    line += done;
    if (withTotal) line += total;
    if (withSpeed) line += speed;
    if (withLeft) line += left;
    return line;
  };
  // Widest first; the bar takes what is left when at least 10 columns are.
  std::string line = assemble(true, true, true);
  // 13 is the two brackets, the space and at least 10 columns of bar. At 80 columns the width is
  // 79 and a full line takes 59 bytes, which leaves 17 inside the brackets; half done fills 8.
  if (!percent.empty() && line.size() + 13 <= width) {
    const std::size_t inner = width - line.size() - 3;
    const std::uint64_t all = std::max(*f.total, f.done);
    const double share = all == 0 ? 1.0 : static_cast<double>(f.done) / static_cast<double>(all);
    const std::size_t filled =
        std::min(inner, static_cast<std::size_t>(share * static_cast<double>(inner)));
    std::string bar;
    bar.reserve(width);
    bar += '[';
    bar.append(filled, '#').append(inner - filled, ' ').append("] ").append(line);
    return bar;
  }
  for (const auto& [withTotal, withLeft, withSpeed] :
       {std::tuple{true, true, true}, std::tuple{false, true, true}, std::tuple{false, false, true},
        std::tuple{false, false, false}}) {
    line = assemble(withTotal, withLeft, withSpeed);
    if (line.size() <= width) return line;
    // A name waited for is cut to the room there is, rather than dropped.
    if (withSpeed && !f.waitingFor.empty() && !withTotal && !withLeft) {
      // Speed is the last field in this form, so taking its size off gives where it starts. 15 is
      // the 14 bytes of "  waiting for " plus one of the name: with a percentage, before is 16, so
      // the width must be at least 31.
      const std::size_t before = line.size() - speed.size();
      if (before + 15 <= width) return line.substr(0, before) + Fit(speed, width - before);
    }
  }
  return {};
}

}  // namespace tsha::cmd
