/*
 * Builds the shared directory of oddly named files on the first call and hands the same tree to
 * later callers.
 */
#include "awkward_tree.h"

#include <sys/stat.h>

#include <memory>

namespace tsha_test {

const AwkwardTree& Awkward() {
  static const std::unique_ptr<AwkwardTree> tree = [] {
    auto t = std::make_unique<AwkwardTree>();
    // The name ending in "de.txt" is split because a hex escape takes in all hex digits that
    // follow, d and e included.
    t->names = {"plain.txt",
                "with space",
                "new\nline",
                "back\\slash",
                "cr\rname",
                "tab\tname",
                "it's",
                "both\\and\nnew",
                "\xc3\xbcnic\xc3\xb6"
                "de.txt",
                "\xff\xfe-not-utf8",
                "-leading-dash"};
    for (const std::string& name : t->names) t->dir.Write(name, "abc");
    t->dir.Write("empty", "");
    std::string big(1536 * 1024, '\0');
    // A fixed formula, so the content repeats from run to run: byte 0 is 0, byte 1 is 187.
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 2654435761u >> 13);
    t->dir.Write("big", big);
    // Added after the loop above, which would otherwise write "abc" under these names too.
    t->names.push_back("empty");
    t->names.push_back("big");
    ::mkdir(t->dir.Path("subdir").c_str(), 0755);
    return t;
  }();
  return *tree;
}

}  // namespace tsha_test
