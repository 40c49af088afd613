/*
 * Stands in for the database when expressions look up fields, holding the definitions and values
 * in memory. A lookup turns an alias and a name into a FieldRef, whose index then leads straight
 * to the stored value. Adding a field or changing area raises the generation, which tells holders
 * of a FieldRef to look the name up again.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/lang/fields.h"
#include "runtime/lang/memvars.h"

namespace tobrix::testing {

// A one-record "table" per alias for expression tests, installed for the
// life of the object. Area 1 is current unless select() says otherwise.
class FakeFields : public FieldResolver {
 public:
  struct Field {
    std::string name;
    FieldRef ref;
    Value value;
  };

  // The resolver is one shared setting and the destructor clears it instead of restoring an
  // earlier one, so the lifetimes of two such objects must not overlap.
  FakeFields() { setFieldResolver(this); }
  ~FakeFields() override { setFieldResolver(nullptr); }

  void add(int area, std::string alias, std::string name, char type, Value value, int width = 0,
           int decimals = 0) {
    aliases_[alias] = area;
    Field f;
    f.name = name;
    f.ref.area = area;
    // The index is the position the field is about to take in the vector. Entries are not removed,
    // so it stays valid.
    f.ref.index = static_cast<int>(fields_.size());
    f.ref.type = type;
    f.ref.width = width;
    f.ref.decimals = decimals;
    f.value = std::move(value);
    fields_.push_back(std::move(f));
    ++generation_;
  }
  // Touches the current area alone and leaves the generation as it is, so kept bindings see the
  // new value.
  void set(const std::string& name, Value value) {
    for (auto& f : fields_)
      if (f.name == name && f.ref.area == current_) f.value = std::move(value);
  }
  void select(int area) {
    current_ = area;
    ++generation_;
  }
  int lookups = 0;  // findField calls, to see that bindings are kept
  int joins = 0;    // appendFieldsText calls, to see which way a search went

  bool findField(std::string_view alias, std::string_view name, FieldRef& out) override {
    ++lookups;
    int area = current_;
    if (!alias.empty()) {
      auto it = aliases_.find(std::string(alias));
      if (it == aliases_.end()) return false;
      area = it->second;
    }
    for (auto& f : fields_) {
      // The name asked for must already be normalized; just the stored one is converted here.
      if (f.ref.area == area && Memvars::normalize(f.name) == name) {
        out = f.ref;
        return true;
      }
    }
    return false;
  }
  std::uint64_t generation() const override { return generation_; }
  Value fieldValue(const FieldRef& field) override { return fields_[field.index].value; }
  void appendFieldText(const FieldRef& field, std::string& out) override {
    out += fields_[field.index].value.text();
  }
  void appendFieldsText(std::span<const FieldRef> fields, std::string& out) override {
    ++joins;
    FieldResolver::appendFieldsText(fields, out);
  }

 private:
  std::vector<Field> fields_;
  std::map<std::string, int> aliases_;
  int current_ = 1;
  std::uint64_t generation_ = 1;
};

}  // namespace tobrix::testing
