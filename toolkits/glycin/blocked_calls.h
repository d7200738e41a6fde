// blocked_calls.h: living under glycin 1's system-call allow-list, whose
// other calls raise SIGSYS. The 1+ loader makes none of them itself; the C
// library may (exit_group on the way out, before it falls back to exit,
// which the list has). Each such call is answered as a failure (ENOSYS)
// and named on standard error, rather than ending the process. glycin 2's
// list blocks a few calls with an error number and raises no signal, so
// the 2+ loader installs no handler.
#ifndef XWD_GLYCIN_BLOCKED_CALLS_H
#define XWD_GLYCIN_BLOCKED_CALLS_H

namespace xwdglycin {

// Installs the SIGSYS handler; false where this architecture's registers
// are not known to it (the signal's default then stands).
bool answerBlockedCallsAsFailures();

} // namespace xwdglycin

#endif // XWD_GLYCIN_BLOCKED_CALLS_H
