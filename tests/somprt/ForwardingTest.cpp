//===- tests/somprt/ForwardingTest.cpp - Overrides that only hand on ------===//
//
// 39 overrides hand the call to KV_Part's implementation with every argument
// unchanged and answer what it answers; the three drag-and-drop overrides
// refuse on their own and never reach KV_Part.
//
//===----------------------------------------------------------------------===//

#include "MethodCalls.h"
#include "PartHarness.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// What the hook makes KV_Part's implementation answer: neither its neutral
/// answer nor anything the part would answer on its own.
constexpr std::uintptr_t kHookAnswer = 0x5EED1234;

template <class Tuple> struct TypesOf;
template <class... T> struct TypesOf<std::tuple<T...>> { using type = ::testing::Types<T...>; };

struct MethodName {
  template <class T> static std::string GetName(int) {
    if constexpr (requires { typename T::Method; })
      return T::Method::kName;
    else
      return T::kName;
  }
};

template <class Method> class ForwardingTest : public PartTest {};
TYPED_TEST_SUITE(ForwardingTest, TypesOf<ForwardedMethods>::type, MethodName);

TYPED_TEST(ForwardingTest, KV_PartGetsEveryArgumentAndItsAnswerComesBack) {
  using Call = MethodCall<TypeParam>;
  STovelPart* part = this->NewPart(); // forwarding needs no state of the part
  for (bool nulls : {false, true}) {
    SCOPED_TRACE(nulls ? "null arguments" : "distinct arguments");
    BaseCallRecorder base([](KVBaseCall& call) { call.result = kHookAnswer; });
    TraceCapture trace;

    CallOutcome outcome = Call::Run(part, &this->ev, nulls);

    ASSERT_EQ(base.Calls().size(), 1u);
    const SeenBaseCall& seen = base.Calls()[0];
    EXPECT_EQ(seen.className, "KV_Part");
    EXPECT_EQ(seen.method, TypeParam::kName);
    EXPECT_EQ(seen.self, part);
    EXPECT_EQ(seen.ev, &this->ev);
    EXPECT_EQ(seen.args, outcome.args);
    EXPECT_EQ(outcome.result, Call::AnswerFor(kHookAnswer));
    EXPECT_THAT(trace.Methods(), ElementsAre(TypeParam::kName));
  }
  this->ReleasePart(part);
}

template <class M, std::uintptr_t Answer> struct Refusal {
  using Method = M;
  static constexpr std::uintptr_t kAnswer = Answer;
};

template <class Case> class DragRefusalTest : public PartTest {};
using DragRefusals = ::testing::Types<Refusal<KV_PartMethod_DragEnter, 0xBFFF0003>,
                                      Refusal<KV_PartMethod_DragWithin, 0xBFFF0003>,
                                      Refusal<KV_PartMethod_Drop, kKVLDropFail>>;
TYPED_TEST_SUITE(DragRefusalTest, DragRefusals, MethodName);

TYPED_TEST(DragRefusalTest, AnswersTheRefusalWhateverTheInputAndNeverReachesKV_Part) {
  using Method = typename TypeParam::Method;
  STovelPart* part = this->NewPart();
  for (bool nulls : {false, true}) {
    SCOPED_TRACE(nulls ? "null arguments" : "distinct arguments");
    BaseCallRecorder base([](KVBaseCall& call) { call.result = kHookAnswer; });
    TraceCapture trace;

    CallOutcome outcome = MethodCall<Method>::Run(part, &this->ev, nulls);

    EXPECT_EQ(outcome.result, TypeParam::kAnswer);
    EXPECT_THAT(base.Names(), IsEmpty());
    EXPECT_THAT(trace.Methods(), ElementsAre(Method::kName));
  }
  this->ReleasePart(part);
}

} // namespace
