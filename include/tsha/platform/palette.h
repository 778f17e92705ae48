// Stand-in for the design environment's component palette: named pages of
// component classes, filled by the Register procedures of loaded packages.
#pragma once

#include <initializer_list>
#include <vector>

#include "tsha/platform/sysutils.h"
#include "tsha/platform/typinfo.h"

namespace tsha {

struct TPalettePage {
  AnsiString Name;
  std::vector<TComponentClass> Classes;  // in registration order
};

using TRegisterComponentsProc = void (*)(const AnsiString& Page, const TComponentClass* Classes,
                                         int Count);

// Where RegisterComponents sends its classes. A design host points a loaded
// package's copy of this at its own palette; when it is not set, classes go
// to this module's palette.
extern TRegisterComponentsProc RegisterComponentsProc;

// Adds Classes to the named page (created on first use) and registers them
// for stored forms. Raises EComponentError "Invalid component registration"
// for an empty page name or a null class.
void RegisterComponents(const AnsiString& Page, std::initializer_list<TComponentClass> Classes);
void RegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int Count);

// This module's palette: what RegisterComponents recorded here.
void AddToPalette(const AnsiString& Page, const TComponentClass* Classes, int Count);
std::vector<TPalettePage> PalettePages();
// Removes a class from every page (dropping pages left empty) and from the class registry.
void RemoveFromPalette(TComponentClass Class);

}  // namespace tsha
