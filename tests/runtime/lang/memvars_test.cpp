/*
 * Checks which variable a name reaches as procedures are entered and left. A ProcedureFrame opens
 * a level for as long as it lives, so the inner blocks stand for calls and their closing braces
 * for returns. A private hides a public or a caller's variable of the same name until its level
 * ends, and assigning to an unknown name makes a private of the running procedure. The store
 * belongs to the whole process, so the fixture clears it before and after a test.
 */
#include "runtime/lang/memvars.h"

#include <gtest/gtest.h>

#include "runtime/lang/call_stack.h"
#include "runtime/lang/error.h"

namespace tobrix {
namespace {

class MemvarsTest : public ::testing::Test {
 protected:
  void SetUp() override { memvars().clear(); }
  void TearDown() override { memvars().clear(); }
  Memvars& vars = memvars();
};

TEST_F(MemvarsTest, PublicIsFalseUntilAssignedAndKeepsItsValue) {
  ProcedureFrame main("KORVENTA");
  Value& zip = vars.declarePublic("defzip");
  ASSERT_TRUE(zip.isLogical());
  EXPECT_FALSE(zip.flag());
  vars.assign("DEFZIP", Value::character("D:\\"));
  vars.declarePublic("DEFZIP");  // again: unchanged
  EXPECT_EQ(vars.get("defzip").text(), "D:\\");
  {
    ProcedureFrame callee("FCOPY");
    vars.assign("defzip", Value::character("E:\\"));  // reaches the public
  }
  EXPECT_EQ(vars.get("DEFZIP").text(), "E:\\");
}

TEST_F(MemvarsTest, NamesAreCaseBlindWithTenSignificantCharacters) {
  // The first ten characters, GOODADDRES, decide. The X is the eleventh and is dropped, while
  // GOODADDRE with nine is a different name.
  vars.assign("goodaddresX", Value::numeric(1));
  EXPECT_TRUE(vars.exists("GOODADDRES"));
  EXPECT_TRUE(vars.exists("GoodAddresYZ"));
  EXPECT_FALSE(vars.exists("GOODADDRE"));
  EXPECT_EQ(Memvars::normalize("defZipDrive"), "DEFZIPDRIV");
}

TEST_F(MemvarsTest, PrivatesAreVisibleToCalleesAndReleasedOnReturn) {
  ProcedureFrame main("KORVENTA");
  vars.declarePublic("TITLE");
  vars.assign("TITLE", Value::character("public"));
  vars.assign("CHOICE", Value::character("R"));  // unknown: private of KORVENTA
  {
    ProcedureFrame menu("CREPORT");
    EXPECT_EQ(vars.get("CHOICE").text(), "R");  // caller's private is visible
    vars.declarePrivate("TITLE");               // hides the public
    // A new private starts as NIL and does not take over the value of the public it hides.
    EXPECT_TRUE(vars.get("TITLE").isNil());
    vars.assign("TITLE", Value::character("private"));
    vars.assign("ANSR", Value::character("L"));  // new private of CREPORT
    {
      ProcedureFrame inner("DISPFILE");
      EXPECT_EQ(vars.get("TITLE").text(), "private");
      EXPECT_EQ(vars.get("ANSR").text(), "L");
    }
    // DISPFILE has returned, which leaves the levels of KORVENTA and CREPORT.
    EXPECT_EQ(vars.depth(), 2u);
  }
  EXPECT_EQ(vars.get("TITLE").text(), "public");
  EXPECT_FALSE(vars.exists("ANSR"));
  EXPECT_EQ(vars.get("CHOICE").text(), "R");
  try {
    vars.get("ansr");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UndefinedIdentifier);
    // The error carries the normalized name, not the spelling that was asked for.
    EXPECT_EQ(e.name(), "ANSR");
  }
}

TEST_F(MemvarsTest, ByReferenceArgumentsReachTheCallersVariable) {
  ProcedureFrame main("KORVENTA");
  Value& item = vars.assign("ITEM", Value::character("old"));
  auto pickit = [&](Value& result) {
    ProcedureFrame frame("PICKIT");
    // PICKED becomes a second name for the storage of ITEM. The assignment turns old into UTIL,
    // and the write through result then makes it UTIL! in the same Value.
    vars.declareReference("PICKED", result);  // callee's own name for it
    vars.assign("PICKED", Value::character("UTIL"));
    result = Value::character(vars.get("PICKED").text() + "!");
  };
  pickit(item);
  EXPECT_EQ(vars.get("ITEM").text(), "UTIL!");
  // The alias ends with the frame of PICKIT, while the value it wrote stays in ITEM.
  EXPECT_FALSE(vars.exists("PICKED"));
}

TEST_F(MemvarsTest, AddressesStayPutWhileVariablesComeAndGo) {
  ProcedureFrame main("KORVENTA");
  Value* text = &vars.assign("TEXT", Value::character("x"));
  // A thousand new variables would make a growing array move its elements; the pointer taken above
  // has to stay valid all the same.
  for (int i = 0; i < 1000; ++i) vars.assign("V" + std::to_string(i), Value::numeric(i));
  EXPECT_EQ(vars.find("TEXT"), text);
  std::uint64_t generation = vars.generation();
  vars.assign("TEXT", Value::character("y"));  // assigning makes nothing new
  EXPECT_EQ(vars.generation(), generation);
}

TEST_F(MemvarsTest, CreatingInMainFromDeepInside) {
  ProcedureFrame main("KORVENTA");
  {
    ProcedureFrame callee("FCOPY");
    // A plain assign would create EXTRA in FCOPY and lose it on return; this call puts it in the
    // level of KORVENTA.
    vars.assignOrCreateInMain("EXTRA", Value::character("kept"));
    vars.declarePrivate("EXTRA", Value::character("callee's"));
    EXPECT_EQ(vars.get("EXTRA").text(), "callee's");
  }
  EXPECT_EQ(vars.get("EXTRA").text(), "kept");  // outlives the callee
}

TEST_F(MemvarsTest, VisibleVariablesInCreationOrder) {
  ProcedureFrame main("KORVENTA");
  vars.declarePublic("DEFZIP");
  vars.declarePublic("DEFWORK");
  vars.assign("LOCAL", Value::numeric(1));
  ProcedureFrame callee("X");
  vars.declarePrivate("DEFZIP", Value::character("hidden public"));
  std::vector<std::string> seen;
  vars.forEachVisible([&](const std::string& name, const Value& v) {
    seen.push_back(name + "=" + v.typeLetter());
  });
  // DEFZIP appears once, as the private that hides the public, and so comes last, where the
  // private was created.
  EXPECT_EQ(seen, (std::vector<std::string>{"DEFWORK=L", "LOCAL=N", "DEFZIP=C"}));
}

}  // namespace
}  // namespace tobrix
