// The window's tests run the model, the command worker and the test read dialog inline: a post
// that runs each closure at once, on the thread that posts it, so with an inline worker a whole
// command (its end included) runs within the input that starts it.
#pragma once

#include <functional>
#include <utility>

namespace orvane::test_support {

inline void RunAtOnce(std::function<void()> closure) { std::move(closure)(); }

}  // namespace orvane::test_support
