#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/fields.h"
#include "runtime/table/area/area_selection.h"
#include "runtime/table/area/work_area.h"

namespace tobrix::table {

// The numbered work areas, one of them current, reached by number or alias.
// It is also how expressions reach fields: the workspace is the installed
// FieldResolver, and it registers RECNO, EOF, BOF, FOUND, DELETED,
// RECCOUNT and LASTREC with the expression functions.
class Workspace : public FieldResolver, public AreaSelection {
 public:
  static constexpr int kAreas = 250;

  // The program's workspace, installed as the field resolver on first use.
  static Workspace& instance();
  Workspace();
  ~Workspace() override;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  WorkArea& current() { return area(current_); }
  // REQUIRES: 1 <= number <= kAreas.
  WorkArea& area(int number);
  // The area open under `alias` (case-blind), or null.
  WorkArea* find(std::string_view alias);

  void select(int number);  // 0 selects the first unused area
  // "undefined identifier ALIAS" when no area has that alias.
  void select(std::string_view alias, std::source_location where = std::source_location::current());
  // USE: opens `name` in the current area.
  WorkArea& use(std::string_view name, std::string_view alias = {},
                std::source_location where = std::source_location::current());
  void closeAll();

  // FieldResolver
  bool findField(std::string_view alias, std::string_view name, FieldRef& out) override;
  std::uint64_t generation() const override { return generation_; }
  Value fieldValue(const FieldRef& field) override;
  void appendFieldText(const FieldRef& field, std::string& out) override;
  void appendFieldsText(std::span<const FieldRef> fields, std::string& out) override;
  std::optional<bool> searchedAhead(std::span<const FieldRef> fields,
                                    const UpperCasedSearch& search) override;

 private:
  std::vector<std::unique_ptr<WorkArea>> areas_;  // index = number - 1
};

}  // namespace tobrix::table
