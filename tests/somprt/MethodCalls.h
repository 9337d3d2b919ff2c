//===- tests/somprt/MethodCalls.h - Calling KV_Part methods generically ---===//
///
/// \file
/// The KV_Part methods that STovelPart hands to KV_Part unchanged, and a way
/// to call any KV_Part method through an object with stand-in arguments, so
/// one test can go over all of them.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "STvlPrt.h"
#include "part/BaseClassHost.h"

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

/// The 39 methods STovelPart only traces and forwards.
using ForwardedMethods =
    std::tuple<KV_PartMethod_FulfillPromise, KV_PartMethod_DropCompleted, KV_PartMethod_DragLeave,
               KV_PartMethod_ContainingPartPropertiesChanged,
               KV_PartMethod_GetContainingPartProperties, KV_PartMethod_RevealFrame,
               KV_PartMethod_EmbeddedFrameSpec, KV_PartMethod_CreateEmbeddedFramesIterator,
               KV_PartMethod_AttachSourceFrame, KV_PartMethod_CreateEmbeddedFrame,
               KV_PartMethod_RemoveEmbeddedFrame, KV_PartMethod_RequestFrameShape,
               KV_PartMethod_UsedShapeChanged, KV_PartMethod_AdjustBorderShape,
               KV_PartMethod_FacetAdded, KV_PartMethod_FacetRemoved, KV_PartMethod_ClipShapeChanged,
               KV_PartMethod_ExternalTransformChanged, KV_PartMethod_CanvasUpdated,
               KV_PartMethod_HighlightChanged, KV_PartMethod_GetPrintResolution,
               KV_PartMethod_CreateLink, KV_PartMethod_LinkUpdated, KV_PartMethod_RevealLink,
               KV_PartMethod_EmbeddedFrameChanged, KV_PartMethod_LinkStatusChanged,
               KV_PartMethod_BeginRelinquishFocus, KV_PartMethod_AbortRelinquishFocus,
               KV_PartMethod_ExternalizeKinds, KV_PartMethod_ChangeKind, KV_PartMethod_MouseEnter,
               KV_PartMethod_MouseWithin, KV_PartMethod_MouseLeave, KV_PartMethod_AdjustMenus,
               KV_PartMethod_UndoAction, KV_PartMethod_RedoAction, KV_PartMethod_DisposeActionState,
               KV_PartMethod_WriteActionState, KV_PartMethod_ReadActionState>;

/// The dispatching member of KV_Part that calls `Method` through the object.
template <class Method> struct MemberOf;
#define SOMPRT_TEST_MEMBER_OF(Class, R, Name, Params, Args, Neutral)                               \
  template <> struct MemberOf<KV_PartMethod_##Name> {                                              \
    static constexpr auto kMember = &KV_Part::Name;                                                \
  };
KV_PART_METHODS(SOMPRT_TEST_MEMBER_OF)
#undef SOMPRT_TEST_MEMBER_OF

/// The argument at `position`: null or 0 when `nulls`, else a value that no
/// other argument of the call has (pointers far apart, 32-bit numbers with
/// high bits set so a truncation shows).
template <class T> T StandInArgument(std::size_t position, bool nulls) {
  if (nulls)
    return T{};
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(std::uintptr_t{0x10000} * (position + 1) + 0x100);
  else if constexpr (sizeof(T) >= 4)
    return static_cast<T>(0x70000000u + position);
  else
    return static_cast<T>(position + 2);
}

/// What a call sent and answered, as the base call hook encodes them.
struct CallOutcome {
  std::vector<std::uintptr_t> args;
  std::uintptr_t result = 0; ///< 0 for a method answering nothing
};

template <class Method, class Proc = typename Method::Proc> struct MethodCall;

template <class Method, class R, class... A>
struct MethodCall<Method, R (*)(KV_Part*, Environment*, A...)> {
  /// Calls the method through its dispatching member on `part`.
  static CallOutcome Run(KV_Part* part, Environment* ev, bool nulls) {
    return RunWith(part, ev, nulls, std::index_sequence_for<A...>{});
  }

  /// What a caller gets when the implementation answers `bits`.
  static std::uintptr_t AnswerFor(std::uintptr_t bits) {
    if constexpr (std::is_void_v<R>)
      return 0;
    else
      return kv_detail::encodeArg(kv_detail::decodeResult<R>(bits));
  }

private:
  template <std::size_t... I>
  static CallOutcome RunWith(KV_Part* part, Environment* ev, [[maybe_unused]] bool nulls,
                             std::index_sequence<I...>) {
    std::tuple<A...> args{StandInArgument<A>(I, nulls)...};
    constexpr auto member = MemberOf<Method>::kMember;
    CallOutcome outcome{{kv_detail::encodeArg(std::get<I>(args))...}};
    if constexpr (std::is_void_v<R>)
      (part->*member)(ev, std::get<I>(args)...);
    else
      outcome.result = kv_detail::encodeArg((part->*member)(ev, std::get<I>(args)...));
    return outcome;
  }
};
