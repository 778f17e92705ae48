/*
 * Keeps the process-wide list of component pages and the classes on each. RegisterComponents
 * checks its input, then hands it either to the installed hook or to AddToPalette, which registers
 * the classes and files them under their page. One mutex guards the pages.
 */
#include "tsha/platform/palette.h"

#include <algorithm>
#include <mutex>

#include "tsha/platform/component.h"

namespace tsha {

// While set, this replaces AddToPalette altogether, including its RegisterClass calls.
TRegisterComponentsProc RegisterComponentsProc = nullptr;

namespace {

struct TPalette {
  std::mutex Lock;
  std::vector<TPalettePage> Pages;
};

// Built on first use, so registrations that run during static initialisation find it ready.
TPalette& Palette() {
  static TPalette palette;
  return palette;
}

}  // namespace

void RegisterComponents(const AnsiString& Page, std::initializer_list<TComponentClass> Classes) {
  RegisterComponents(Page, Classes.begin(), static_cast<int>(Classes.size()));
}

void RegisterComponents(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  // The whole list is checked first, so a null class leaves nothing partly registered.
  if (Page.empty() || Count < 0 ||
      std::any_of(Classes, Classes + Count, [](TComponentClass c) { return c == nullptr; }))
    throw EComponentError("Invalid component registration");
  if (RegisterComponentsProc != nullptr)
    RegisterComponentsProc(Page, Classes, Count);
  else
    AddToPalette(Page, Classes, Count);
}

void AddToPalette(const AnsiString& Page, const TComponentClass* Classes, int Count) {
  for (int i = 0; i < Count; ++i) RegisterClass(Classes[i]);
  TPalette& p = Palette();
  std::lock_guard<std::mutex> guard(p.Lock);
  // Page names are matched with SameText; the spelling that created the page is kept.
  auto page = std::find_if(p.Pages.begin(), p.Pages.end(),
                           [&](const TPalettePage& pg) { return SameText(pg.Name, Page); });
  if (page == p.Pages.end()) page = p.Pages.insert(p.Pages.end(), TPalettePage{Page, {}});
  // Adding a class again to the same page changes nothing, and the order of first registration is
  // kept.
  for (int i = 0; i < Count; ++i)
    if (std::find(page->Classes.begin(), page->Classes.end(), Classes[i]) == page->Classes.end())
      page->Classes.push_back(Classes[i]);
}

std::vector<TPalettePage> PalettePages() {
  TPalette& p = Palette();
  std::lock_guard<std::mutex> guard(p.Lock);
  // The copy is made under the lock, so the caller can walk it while others register.
  return p.Pages;
}

void RemoveFromPalette(TComponentClass Class) {
  UnRegisterClass(Class);
  TPalette& p = Palette();
  std::lock_guard<std::mutex> guard(p.Lock);
  for (TPalettePage& page : p.Pages) std::erase(page.Classes, Class);
  // A page goes away with its last class.
  std::erase_if(p.Pages, [](const TPalettePage& pg) { return pg.Classes.empty(); });
}

}  // namespace tsha
