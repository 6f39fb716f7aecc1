#pragma once

// Questions the scripted spoolers' tests ask of the calls recorded in order: any record
// type with a `step` member.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace spooler::testing {

template <class Call>
auto steps_of(const std::vector<Call>& calls) {
  std::vector<decltype(Call::step)> steps;
  steps.reserve(calls.size());
  for (const auto& call : calls) steps.push_back(call.step);
  return steps;
}

template <class Call, class Step>
std::size_t count_of(const std::vector<Call>& calls, Step step) {
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [step](const Call& call) { return call.step == step; }));
}

// The last call of `step`, or null.
template <class Call, class Step>
const Call* last_of(const std::vector<Call>& calls, Step step) {
  const auto found = std::find_if(calls.rbegin(), calls.rend(),
                                  [step](const Call& call) { return call.step == step; });
  return found == calls.rend() ? nullptr : &*found;
}

}  // namespace spooler::testing
