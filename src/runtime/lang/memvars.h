#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/lang/value.h"

namespace tobrix {

// The memory variables: publics that live for the whole run, and privates
// that belong to a procedure frame, are visible to the procedures it calls
// and are released when it returns. A private hides a public or an outer
// private of the same name. Names are case-blind: stored upper case, cut to
// 10 significant characters. Every variable keeps its address while it
// exists, so a by-reference argument can be a plain `Value&`.
//
// Frames are opened and closed by ProcedureFrame (call_stack.h). Below the
// first procedure there is a base frame that never closes; variables made
// while no procedure runs land there.
class Memvars {
 public:
  Memvars();
  Memvars(const Memvars&) = delete;
  Memvars& operator=(const Memvars&) = delete;

  // PUBLIC name: a new public holds logical false until assigned; declaring
  // an existing public again leaves it as it is.
  Value& declarePublic(std::string_view name);
  // PRIVATE name: a new NIL variable of the innermost frame, hiding any
  // visible one of that name. Declared again in the same frame, it stays.
  Value& declarePrivate(std::string_view name);
  Value& declarePrivate(std::string_view name, Value initial);
  // A parameter passed by reference: `name` in the innermost frame is
  // another name for `target`, which must outlive the frame.
  void declareReference(std::string_view name, Value& target);

  // The visible variable of that name, or null.
  Value* find(std::string_view name);
  bool exists(std::string_view name) { return find(name) != nullptr; }
  // REQUIRES nothing; throws "undefined identifier NAME" when not visible.
  const Value& get(std::string_view name);
  // Assigns the visible variable, or creates a private of the innermost
  // frame when none is visible. Returns the variable.
  Value& assign(std::string_view name, Value value);
  // Assigns the visible variable, or creates a private of the main
  // (outermost) procedure: what RESTORE does with names it finds.
  Value& assignOrCreateInMain(std::string_view name, Value value);

  // Every visible variable in the order the variables were made:
  // what SAVE writes.
  void forEachVisible(const std::function<void(const std::string& name, const Value&)>& visit);

  // Changes whenever a variable is made or released, so that a cached
  // pointer from find() is known to be good while it is unchanged.
  std::uint64_t generation() const { return generation_; }

  // Number of open procedure frames (the base frame not counted).
  std::size_t depth() const { return frames_.size() - 1; }

  // Called by ProcedureFrame.
  void openFrame();
  void closeFrame();

  // Releases everything, back to an empty base frame (for tests and QUIT).
  void clear();

  // The stored form of a name: upper case, at most 10 characters.
  static std::string normalize(std::string_view name);

 private:
  struct Variable {
    std::string name;
    std::unique_ptr<Value> owned;  // null for a by-reference name
    Value* value = nullptr;        // the storage the name stands for
    std::uint64_t serial = 0;      // creation order, for SAVE
  };
  struct Frame {
    std::vector<Variable> variables;
  };
  struct Binding {
    Value* value;
    std::uint64_t serial;
    std::size_t frame;  // index in frames_
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using NameMap = std::unordered_map<std::string, std::vector<Binding>, NameHash, std::equal_to<>>;

  Value& addPrivate(std::size_t frameIndex, const std::string& key, std::unique_ptr<Value> owned,
                    Value* target);
  std::vector<Binding>* bindingsOf(std::string_view key);

  std::vector<Frame> frames_;  // [0] is the base frame
  // Private bindings by name, innermost last; each frame's bindings are on
  // top of those of the frames below it.
  NameMap privates_;
  std::unordered_map<std::string, std::pair<std::unique_ptr<Value>, std::uint64_t>, NameHash,
                     std::equal_to<>>
      publics_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t generation_ = 1;
};

Memvars& memvars();

// The text a visible variable holds; "" when it holds another type or no
// variable has the name.
std::string textOf(std::string_view name);

}  // namespace tobrix
