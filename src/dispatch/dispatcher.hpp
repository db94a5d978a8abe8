// The desktop's road from a page's command call to its entry (dispatch/registry.hpp): the
// entry runs in place or as a task on the pool, and its answer reaches the page as compact
// JSON text (null for none) or its error text unchanged.
#pragma once

#include <functional>
#include <string>

#include "dispatch/registry.hpp"

namespace pos::dispatch {

// What the page receives: the answer's compact JSON text, or the error text.
using AnswerText = Result<std::string>;
using Responder = std::function<void(AnswerText)>;

// The desktop's text of an answer; text that is not valid UTF-8 fails the answer.
AnswerText reply_text(const Answer& a);

// Every family's entries, registered once.
const Registry& registry();

// Finds the entry and runs it: in place before returning, or as a task on the pool (the
// responder is then called from a pool thread). false when the name is unknown; the caller
// answers that call with not_found(name).
bool dispatch_command(Call call, Responder respond);

// Runs a call to its end on the calling thread's behalf (waits for tasks). For the harness.
AnswerText dispatch_blocking(Call call);

}  // namespace pos::dispatch
