/*
 * Mounts a one-file FUSE file system on a fresh temporary directory by speaking the kernel's
 * protocol directly over /dev/fuse. The constructor sets up directory, device and mount in that
 * order; a step that fails leaves its reason in FWhy and returns with FMounted false, and the
 * destructor undoes what was reached. The first request is read before the server thread exists
 * and handed to it through FPending. From then on the thread takes one request at a time, while
 * the read counters stay shared with the caller.
 */
#include "fuse_file.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace faults_test {
namespace {

constexpr std::uint64_t kFileNode = 2;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::string Reason(const char* What) {
  return std::string(What) + ": " + std::generic_category().message(errno);
}

}  // namespace

FuseFile::FuseFile(std::vector<std::uint8_t> Data, std::size_t MaxRead)
    : FData(std::move(Data)), FMaxRead(MaxRead) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tsha-fuse-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    FWhy = Reason("mkdtemp");
    return;
  }
  // Set only once the directory exists, so the destructor's rmdir has nothing to remove after a
  // failed mkdtemp.
  FDir = pattern;
  FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (FDevice < 0) {
    FWhy = Reason("open /dev/fuse");
    return;
  }
  // The kernel parses rootmode as octal: 40000 is S_IFDIR, a directory.
  const std::string options = "fd=" + std::to_string(FDevice) +
                              ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                              ",group_id=" + std::to_string(::getgid());
  if (::mount("tsha-faults", FDir.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    FWhy = Reason("mount fuse");
    return;
  }
  // The kernel queues FUSE_INIT at mount. Under an emulator of the other byte
  // order every request would arrive byte-swapped and no answer would reach
  // the kernel, which would then wait for ever: give up here instead.
  FPending.resize(FUSE_MIN_READ_BUFFER + 4096);
  const ssize_t got = ::read(FDevice, FPending.data(), FPending.size());
  fuse_in_header first{};
  // A failed or short read leaves the header zeroed; its opcode then differs from FUSE_INIT, so
  // got is known to be positive at the resize below.
  if (got >= static_cast<ssize_t>(sizeof first)) std::memcpy(&first, FPending.data(), sizeof first);
  if (first.opcode != FUSE_INIT) {
    FWhy = __builtin_bswap32(first.opcode) == FUSE_INIT
               ? "the kernel's FUSE requests arrive byte-swapped: this process runs under an "
                 "emulator of the other byte order"
               : "the first FUSE request was not FUSE_INIT";
    ::close(FDevice);  // aborts the connection, so the unmount cannot wait on it
    // Keeps the destructor from closing the descriptor a second time.
    FDevice = -1;
    ::umount2(FDir.c_str(), MNT_DETACH);
    return;
  }
  // Serve takes the vector's size as the request's length, so the unused tail must go before the
  // thread starts.
  FPending.resize(static_cast<std::size_t>(got));
  FMounted = true;
  FServer = std::thread([this] { Serve(); });
}

FuseFile::~FuseFile() {
  if (FMounted) {
    // Detached: the server answers until the kernel ends the connection.
    ::umount2(FDir.c_str(), MNT_DETACH);
    // Join before closing FDevice, which the thread still uses. A descriptor still open on the
    // file keeps the detached mount alive and this join waiting, so close the file first.
    FServer.join();
  }
  if (FDevice >= 0) ::close(FDevice);
  if (!FDir.empty()) ::rmdir(FDir.c_str());
}

void FuseFile::Serve() {
  // Room for the largest request, a write of max_write bytes.
  std::vector<std::uint8_t> request(FUSE_MIN_READ_BUFFER + 4096);
  std::vector<std::uint8_t> reply;
  auto attr = [&](std::uint64_t Node) {
    fuse_attr a{};
    a.ino = Node;
    a.mode = Node == kFileNode ? S_IFREG | 0644 : S_IFDIR | 0755;
    a.size = Node == kFileNode ? FData.size() : 0;
    a.nlink = Node == kFileNode ? 1 : 2;
    a.uid = ::getuid();
    a.gid = ::getgid();
    a.blksize = 4096;
    return a;
  };
  for (;;) {
    ssize_t got;
    if (!FPending.empty()) {  // FUSE_INIT, read by the constructor
      got = static_cast<ssize_t>(FPending.size());
      std::copy(FPending.begin(), FPending.end(), request.begin());
      FPending.clear();
    } else {
      got = ::read(FDevice, request.data(), request.size());
    }
    if (got < 0 && (errno == EINTR || errno == ENOENT)) continue;  // ENOENT: an interrupted request
    if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // ENODEV: unmounted
    fuse_in_header in;
    std::memcpy(&in, request.data(), sizeof in);
    const std::uint8_t* body = request.data() + sizeof in;
    int error = 0;
    // Space for the header comes first and put appends the body behind it; the header is filled in
    // last, when the length is known.
    reply.assign(sizeof(fuse_out_header), 0);
    auto put = [&](const void* What, std::size_t Size) {
      const auto* p = static_cast<const std::uint8_t*>(What);
      reply.insert(reply.end(), p, p + Size);
    };
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init;
        std::memcpy(&init, body, sizeof init);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = init.max_readahead;
        // Both request buffers are sized for this value; raise them together.
        out.max_write = 4096;
        put(&out, sizeof out);
        break;
      }
      case FUSE_LOOKUP:
        if (in.nodeid == FUSE_ROOT_ID &&
            std::strcmp(reinterpret_cast<const char*>(body), "message") == 0) {
          // The validity times stay zero, so the kernel does not cache the entry or its
          // attributes.
          fuse_entry_out out{};
          out.nodeid = kFileNode;
          out.attr = attr(kFileNode);
          put(&out, sizeof out);
        } else {
          error = ENOENT;
        }
        break;
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attr(in.nodeid);
        put(&out, sizeof out);
        break;
      }
      case FUSE_OPEN: {
        fuse_open_out out{};
        // Direct I/O also lets a reply shorter than the request reach the reader as a short read,
        // instead of being padded with zeros.
        out.open_flags = FOPEN_DIRECT_IO;
        put(&out, sizeof out);
        break;
      }
      case FUSE_READ: {
        fuse_read_in read;
        std::memcpy(&read, body, sizeof read);
        // The count is at least 1 here, so a FFailAt of 0 never matches; requests after the
        // failing one succeed again.
        if (++FReads == FFailAt) {
          error = EIO;
          break;
        }
        // With 5000 bytes and FMaxRead 2048, a 2048-byte request at offset 4096 gets 904 bytes;
        // one at 5000 or beyond gets none, which is end of file.
        const std::size_t from = std::min<std::size_t>(read.offset, FData.size());
        const std::size_t n =
            std::min({static_cast<std::size_t>(read.size), FMaxRead, FData.size() - from});
        put(FData.data() + from, n);
        break;
      }
      case FUSE_FLUSH:
      case FUSE_RELEASE:
      case FUSE_DESTROY:
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        continue;  // no reply
      default:
        error = ENOSYS;
    }
    fuse_out_header out{};
    out.unique = in.unique;
    out.error = -error;
    // An error reply is the bare header, with the errno negated.
    out.len = static_cast<std::uint32_t>(error != 0 ? sizeof out : reply.size());
    std::memcpy(reply.data(), &out, sizeof out);
    if (::write(FDevice, reply.data(), out.len) < 0 && errno == ENODEV) return;
    if (in.opcode == FUSE_DESTROY) return;
  }
}

}  // namespace faults_test
