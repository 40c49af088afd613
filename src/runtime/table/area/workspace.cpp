/*
 * Keeps the numbered work areas and answers field lookups for expressions. findField turns an
 * alias and a name into a FieldRef of plain numbers, and later reads check that reference again,
 * because the area may have been closed or given another table since. The selected number,
 * current_, is the shared state that the table functions, use and field names without an alias
 * follow. The first call of instance() installs both the resolver and the functions.
 */
#include "runtime/table/area/workspace.h"

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"
#include "runtime/lang/functions.h"

namespace tobrix::table {

namespace {

void registerTableFunctions(Workspace& ws) {
  // Looks the area up at every call, so a registered function follows select() and is not tied to
  // the area current at registration. The workspace is held by reference and must outlive the
  // functions.
  auto area = [&ws]() -> WorkArea& { return ws.current(); };
  // RECNO and DELETED describe the record itself, so stored keys may use
  // them; the rest are the state of the area's movement.
  registerFunction(
      "RECNO",
      [area](std::span<const Value>) {
        WorkArea& a = area();
        return Value::numeric(a.used() ? a.recno() : 0, 7, 0);
      },
      Purity::Pure);
  registerFunction("EOF", [area](std::span<const Value>) { return Value::logical(area().eof()); });
  registerFunction("BOF", [area](std::span<const Value>) { return Value::logical(area().bof()); });
  registerFunction("FOUND",
                   [area](std::span<const Value>) { return Value::logical(area().found()); });
  registerFunction(
      "DELETED", [area](std::span<const Value>) { return Value::logical(area().deleted()); },
      Purity::Pure);
  auto count = [area](std::span<const Value>) {
    return Value::numeric(area().recordCount(), 7, 0);
  };
  registerFunction("RECCOUNT", count);
  registerFunction("LASTREC", count);
}

}  // namespace

Workspace& Workspace::instance() {
  // The static's initializer runs once, even when threads race for it. The workspace is not
  // deleted here, so the reference held by the table functions stays good.
  static Workspace* workspace = [] {
    auto* ws = new Workspace();
    setFieldResolver(ws);
    registerTableFunctions(*ws);
    return ws;
  }();
  return *workspace;
}

Workspace::Workspace() {
  areas_.reserve(kAreas);
  for (int n = 1; n <= kAreas; ++n) areas_.push_back(std::make_unique<WorkArea>(*this, n));
}

Workspace::~Workspace() {
  // Another resolver may have been installed since, and that one must stay.
  if (fieldResolver() == this) setFieldResolver(nullptr);
}

WorkArea& Workspace::area(int number) {
  if (number < 1 || number > kAreas) throw RuntimeError(ErrorKind::DatabaseRequired);
  return *areas_[static_cast<std::size_t>(number - 1)];
}

WorkArea* Workspace::find(std::string_view alias) {
  for (auto& a : areas_) {
    // Unused areas are passed over, so a closed table's alias is not found. With equal aliases the
    // lowest number wins.
    if (a->used() && sameIgnoringAsciiCase(a->alias(), alias)) return a.get();
  }
  return nullptr;
}

void Workspace::select(int number) {
  if (number == 0) {
    for (auto& a : areas_) {
      if (!a->used()) {
        number = a->number();
        break;
      }
    }
  }
  // Throws before current_ is touched, so a bad number leaves the selection as it was. This also
  // catches a 0 that found no unused area.
  area(number);
  if (number != current_) {
    current_ = number;
    changed();
  }
}

void Workspace::select(std::string_view alias, std::source_location where) {
  CallSite site(where);
  WorkArea* a = find(alias);
  if (!a) throw RuntimeError(ErrorKind::UndefinedIdentifier, std::string(alias));
  select(a->number());
}

WorkArea& Workspace::use(std::string_view name, std::string_view alias,
                         std::source_location where) {
  CallSite site(where);
  WorkArea& a = current();
  a.open(name, alias);
  return a;
}

void Workspace::closeAll() {
  for (auto& a : areas_) a->close();
  select(1);
}

// Fills out only on success; a missing table, alias or field gives false and no error.
bool Workspace::findField(std::string_view alias, std::string_view name, FieldRef& out) {
  WorkArea* a = alias.empty() ? &current() : find(alias);
  if (!a || !a->used()) return false;
  int index = a->table().fieldIndex(name);
  if (index < 0) return false;
  const FieldDescriptor& f = a->table().fields()[static_cast<std::size_t>(index)];
  out.area = a->number();
  out.index = index;
  out.type = f.type;
  out.width = f.length;
  out.decimals = f.decimals;
  return true;
}

Value Workspace::fieldValue(const FieldRef& field) {
  WorkArea& a = area(field.area);
  if (!a.used() || field.index < 0 || field.index >= static_cast<int>(a.table().fields().size())) {
    throw RuntimeError(ErrorKind::DatabaseRequired);
  }
  return a.field(field.index);
}

void Workspace::appendFieldText(const FieldRef& field, std::string& out) {
  WorkArea& a = area(field.area);
  if (!a.used() || field.index < 0 || field.index >= static_cast<int>(a.table().fields().size())) {
    throw RuntimeError(ErrorKind::DatabaseRequired);
  }
  a.appendFieldText(field.index, out);
}

void Workspace::appendFieldsText(std::span<const FieldRef> fields, std::string& out) {
  // The fields of one area at a time.
  for (std::size_t first = 0; first < fields.size();) {
    std::size_t end = first + 1;
    while (end < fields.size() && fields[end].area == fields[first].area) ++end;
    WorkArea& a = area(fields[first].area);
    if (!a.used()) throw RuntimeError(ErrorKind::DatabaseRequired);
    a.appendFieldsText(fields.subspan(first, end - first), out);
    first = end;
  }
}

std::optional<bool> Workspace::searchedAhead(std::span<const FieldRef> fields,
                                             const UpperCasedSearch& search) {
  if (fields.empty()) return std::nullopt;
  const int number = fields.front().area;
  for (const FieldRef& field : fields) {
    // One area has to answer for the whole list, so references to areas 2, 2 and 3 give nullopt,
    // which means no answer and not false.
    if (field.area != number) return std::nullopt;
  }
  WorkArea& a = area(number);
  if (!a.used()) return std::nullopt;
  return a.searchedAhead(fields, search);
}

}  // namespace tobrix::table
