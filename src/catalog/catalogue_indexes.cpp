/*
 * Builds the six catalogue indexes and the one for DBTYPES, reporting each step's label through
 * showLabel. The six go to a single indexOn call, which hands back a step number that picks the
 * label. Both tables must already be open under the names KORVEN and DBTYPES. The folder is joined
 * to the file names as it stands, so it needs its closing separator unless it is empty.
 */
#include "catalog/catalogue_indexes.h"

#include <array>
#include <cstddef>
#include <string>

namespace tobrix {

namespace {

struct IndexStep {
  const char* label;
  const char* file;
  const char* key;
};

constexpr IndexStep kCatalogueIndexes[] = {
    {" type", "TYPE", "uppe(type)"},        {", name", "NAME", "uppe(name)"},
    {", vendor", "VENDOR", "uppe(vendor)"}, {", filename", "LIBNAME", "catname"},
    {", date", "RELDATE", "reldate"},       {", change date", "ADDDATE", "adddate"},
};
constexpr std::size_t kSteps = std::size(kCatalogueIndexes);

}  // namespace

void buildCatalogueIndexes(table::Workspace& workspace, std::string_view folder,
                           const std::function<void(const char* label)>& showLabel) {
  std::array<std::string, kSteps> names;
  std::array<table::WorkArea::IndexOrder, kSteps> orders;
  for (std::size_t i = 0; i < kSteps; ++i) {
    names[i] = std::string(folder) + kCatalogueIndexes[i].file;
    orders[i] = {kCatalogueIndexes[i].key, names[i]};
  }
  workspace.select("KORVEN");
  table::WorkArea& catalogue = workspace.current();
  catalogue.indexOn(orders, [&](std::size_t i) { showLabel(kCatalogueIndexes[i].label); });
  catalogue.closeIndexes();
  // Position 1 is NAME, so reordering the step table would change which order the catalogue is
  // left in.
  catalogue.setIndex(names[1]);
  catalogue.goTop();

  workspace.select("DBTYPES");
  showLabel(", typedefs");
  workspace.current().indexOn("uppe(type)", std::string(folder) + "DBTYPES");
  workspace.select("KORVEN");
}

}  // namespace tobrix
