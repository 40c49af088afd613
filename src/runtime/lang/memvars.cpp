/*
 * Keeps the variables in two maps, one for publics and one with a stack of bindings per private
 * name, while the frames list what each procedure made. Lookup takes the top private binding and
 * falls back to the public. Creating a private adds to both the stack and the frame, and closing a
 * frame undoes both, so the two must always change together. Serials record creation order, and
 * the generation count tells holders of cached pointers to look up again.
 */
#include "runtime/lang/memvars.h"

#include <algorithm>

#include "runtime/lang/error.h"
#include "text/ascii.h"

namespace tobrix {

Memvars::Memvars() { frames_.emplace_back(); }

Memvars& memvars() {
  static Memvars instance;
  return instance;
}

std::string textOf(std::string_view name) {
  const Value* value = memvars().find(name);
  return value && value->isCharacter() ? value->text() : std::string();
}

// "customer_name" and "customer_number" both become "CUSTOMER_N" and so name the same variable.
std::string Memvars::normalize(std::string_view name) { return upperAscii(name.substr(0, 10)); }

std::vector<Memvars::Binding>* Memvars::bindingsOf(std::string_view key) {
  auto it = privates_.find(key);
  if (it == privates_.end() || it->second.empty()) return nullptr;
  return &it->second;
}

// Exactly one of `owned` and `target` is given. The value lives on the heap or with the caller, so
// its address survives growth of the vectors. The binding goes on top of the name's stack, so the
// caller must make sure no frame above `frameIndex` already binds the key.
Value& Memvars::addPrivate(std::size_t frameIndex, const std::string& key,
                           std::unique_ptr<Value> owned, Value* target) {
  Variable var;
  var.name = key;
  var.serial = nextSerial_++;
  var.value = owned ? owned.get() : target;
  var.owned = std::move(owned);
  Value* storage = var.value;
  privates_[key].push_back(Binding{storage, var.serial, frameIndex});
  frames_[frameIndex].variables.push_back(std::move(var));
  ++generation_;
  return *storage;
}

// Returns the public itself even while a private of the same name hides it.
Value& Memvars::declarePublic(std::string_view name) {
  std::string key = normalize(name);
  auto it = publics_.find(key);
  if (it != publics_.end()) return *it->second.first;
  auto& slot = publics_[key];
  slot.first = std::make_unique<Value>(Value::logical(false));
  slot.second = nextSerial_++;
  ++generation_;
  return *slot.first;
}

Value& Memvars::declarePrivate(std::string_view name) { return declarePrivate(name, Value()); }

Value& Memvars::declarePrivate(std::string_view name, Value initial) {
  std::string key = normalize(name);
  std::size_t top = frames_.size() - 1;
  // Already bound in this frame: the existing value stays and `initial` is discarded.
  if (auto* bindings = bindingsOf(key); bindings && bindings->back().frame == top) {
    return *bindings->back().value;
  }
  return addPrivate(top, key, std::make_unique<Value>(std::move(initial)), nullptr);
}

void Memvars::declareReference(std::string_view name, Value& target) {
  std::string key = normalize(name);
  std::size_t top = frames_.size() - 1;
  if (auto* bindings = bindingsOf(key); bindings && bindings->back().frame == top) {
    // A second declaration in the same frame re-points the name.
    bindings->back().value = &target;
    // The frame's record must follow the binding; a value it owned is freed here, which is why the
    // generation changes.
    for (auto& var : frames_[top].variables) {
      if (var.name == key) {
        var.owned.reset();
        var.value = &target;
      }
    }
    ++generation_;
    return;
  }
  addPrivate(top, key, nullptr, &target);
}

Value* Memvars::find(std::string_view name) {
  std::string key = normalize(name);
  if (auto* bindings = bindingsOf(key)) return bindings->back().value;
  auto it = publics_.find(key);
  return it == publics_.end() ? nullptr : it->second.first.get();
}

const Value& Memvars::get(std::string_view name) {
  if (Value* v = find(name)) return *v;
  throw RuntimeError(ErrorKind::UndefinedIdentifier, normalize(name));
}

Value& Memvars::assign(std::string_view name, Value value) {
  // Assigning in place keeps the address and the generation, and through a by-reference name it
  // writes to the caller's variable.
  if (Value* v = find(name)) {
    *v = std::move(value);
    return *v;
  }
  return addPrivate(frames_.size() - 1, normalize(name), std::make_unique<Value>(std::move(value)),
                    nullptr);
}

Value& Memvars::assignOrCreateInMain(std::string_view name, Value value) {
  if (Value* v = find(name)) {
    *v = std::move(value);
    return *v;
  }
  // No binding of this name exists anywhere, so a binding at the main
  // frame's level keeps every name's bindings in frame order.
  std::size_t main = frames_.size() > 1 ? 1 : 0;
  return addPrivate(main, normalize(name), std::make_unique<Value>(std::move(value)), nullptr);
}

void Memvars::forEachVisible(
    const std::function<void(const std::string& name, const Value&)>& visit) {
  struct Entry {
    std::uint64_t serial;
    const std::string* name;
    const Value* value;
  };
  // Entries point into the maps, so `visit` must not release variables.
  std::vector<Entry> entries;
  for (auto& [name, bindings] : privates_) {
    if (!bindings.empty())
      entries.push_back({bindings.back().serial, &name, bindings.back().value});
  }
  for (auto& [name, slot] : publics_) {
    // A public hidden by a private is left out, so each name is visited once.
    if (!bindingsOf(name)) entries.push_back({slot.second, &name, slot.first.get()});
  }
  // Hash maps have no useful order; the serials restore the order of creation.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.serial < b.serial; });
  for (const Entry& e : entries) visit(*e.name, *e.value);
}

void Memvars::openFrame() { frames_.emplace_back(); }

void Memvars::closeFrame() {
  // The base frame stays, so `frames_.size() - 1` is always a valid index.
  if (frames_.size() <= 1) return;
  Frame& frame = frames_.back();
  // Newest first, so that each name's own binding is the one on top.
  for (auto it = frame.variables.rbegin(); it != frame.variables.rend(); ++it) {
    auto found = privates_.find(it->name);
    if (found != privates_.end() && !found->second.empty()) {
      found->second.pop_back();
      if (found->second.empty()) privates_.erase(found);
    }
  }
  frames_.pop_back();
  ++generation_;
}

void Memvars::clear() {
  privates_.clear();
  publics_.clear();
  frames_.clear();
  frames_.emplace_back();
  // The generation moves on instead of restarting, so pointers cached earlier are seen to be
  // stale.
  ++generation_;
}

}  // namespace tobrix
