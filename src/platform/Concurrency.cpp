/*
 * One process-wide atomic flag, true until setHelpersAllowed changes it.
 */
#include "platform/Concurrency.h"

#include <atomic>

namespace Concurrency {
namespace {
std::atomic<bool> allowed{true};
}

void setHelpersAllowed(bool value) { allowed = value; }
bool helpersAllowed() { return allowed; }

}  // namespace Concurrency
