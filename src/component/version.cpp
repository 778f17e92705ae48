/*
 * Reports a fixed literal, independent of the numbers in the version resource.
 */
#include "tsha/sha.h"

namespace tsha {

AnsiString TSHA::GetVersion() const {
  return "1.11a";
}

}  // namespace tsha
