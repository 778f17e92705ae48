/*
 * Hands TSHA's class to RegisterComponents; the package's exported Register forwards here.
 */
#include "tsha/platform/palette.h"
#include "tsha/sha.h"

namespace tsha {

void Register() {
  RegisterComponents("Crypto", {classid<TSHA>()});
}

}  // namespace tsha
