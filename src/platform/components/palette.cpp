/*
 * Keeps the palette, a list of named pages of component classes behind one lock. Registration
 * checks its arguments and goes to the installed hook or, without one, to AddToPalette, which also
 * enters the classes in the class registry.
 */
#include "tsha/platform/palette.h"

#include <algorithm>

#include "guarded.h"
#include "tsha/platform/component.h"

namespace tsha {

// While this is null, registrations go straight to AddToPalette.
TRegisterComponentsProc RegisterComponentsProc = nullptr;

namespace {

using TPages = std::vector<TPalettePage>;

detail::TGuarded<TPages>& Palette() {
  static detail::TGuarded<TPages> palette;
  return palette;
}

}  // namespace

void RegisterComponents(const AnsiString& Page, std::initializer_list<TComponentClass> Classes) {
  RegisterComponents(Page, Classes.begin(), static_cast<int>(Classes.size()));
}

void RegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  // Refuses the whole call before any class is registered.
  if (Page.empty() || Count < 0 ||
      std::any_of(Classes, Classes + Count, [](TComponentClass c) { return c == nullptr; }))
    throw EComponentError("Invalid component registration");
  if (RegisterComponentsProc != nullptr)
    RegisterComponentsProc(Page, Classes, Count);
  else
    AddToPalette(Page, Classes, Count);
}

void AddToPalette(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  // Runs before the palette is touched, so a name clash that throws here leaves the pages as they
  // were.
  for (int i = 0; i < Count; ++i) RegisterClass(Classes[i]);
  Palette().With([&](TPages& pages) {
    // Page names match without regard to case, and the first spelling used stays.
    auto page = std::find_if(pages.begin(), pages.end(),
                             [&](const TPalettePage& pg) { return SameText(pg.Name, Page); });
    if (page == pages.end()) page = pages.insert(pages.end(), TPalettePage{Page, {}});
    for (int i = 0; i < Count; ++i)
      if (std::find(page->Classes.begin(), page->Classes.end(), Classes[i]) == page->Classes.end())
        page->Classes.push_back(Classes[i]);
  });
}

std::vector<TPalettePage> PalettePages() {
  // Copies the pages under the lock, so the caller's list is unaffected by later changes.
  return Palette().With([](const TPages& pages) { return pages; });
}

void RemoveFromPalette(TComponentClass Class) {
  UnRegisterClass(Class);
  Palette().With([&](TPages& pages) {
    for (TPalettePage& page : pages) std::erase(page.Classes, Class);
    // A page that has lost its last class goes too.
    std::erase_if(pages, [](const TPalettePage& pg) { return pg.Classes.empty(); });
  });
}

}  // namespace tsha
