#include "blocked_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <ucontext.h>
#include <unistd.h>

// Every architecture Debian builds glycin for but ppc64el: there the
// result convention depends on which instruction made the call (sc sets
// the summary-overflow bit of CR0 with a positive errno, scv returns
// -errno), which the handler cannot tell safely, so a blocked call is left
// to the sandbox's default there (the loader is ended, as before).
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) ||        \
    (defined(__riscv) && __riscv_xlen == 64) || defined(__s390x__)
#define XWD_ANSWERS_BLOCKED_CALLS 1
#else
#define XWD_ANSWERS_BLOCKED_CALLS 0
#endif

namespace xwdglycin {

#if XWD_ANSWERS_BLOCKED_CALLS
namespace {

// The call's number in decimal, for the message: no formatting function
// is safe in a signal handler.
size_t decimal(unsigned value, char* out) {
    // Digits come out lowest first and are then turned round: 231 is held as 1, 3, 2. A 32-bit
    // value needs ten places at most.
    char reversed[12];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof reversed);
    for (size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

void onBlockedCall(int signal, siginfo_t* info, void* context) {
    (void)signal;
    auto* registers = static_cast<ucontext_t*>(context);
    // The call's result register, as the kernel would have set it: -ENOSYS
    // in the register that carries a system call's return value.
#if defined(__x86_64__)
    registers->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
#elif defined(__i386__)
    registers->uc_mcontext.gregs[REG_EAX] = -ENOSYS;
#elif defined(__aarch64__)
    registers->uc_mcontext.regs[0] = static_cast<uint64_t>(-ENOSYS);
#elif defined(__arm__)
    registers->uc_mcontext.arm_r0 = static_cast<unsigned long>(-ENOSYS);
#elif defined(__riscv) && __riscv_xlen == 64
    registers->uc_mcontext.__gregs[REG_A0] = static_cast<unsigned long>(-ENOSYS);
#elif defined(__s390x__)
    registers->uc_mcontext.gregs[2] = static_cast<unsigned long>(-ENOSYS);
#endif
    static const char kPrefix[] = "xwd-glycin-loader: system call ";
    static const char kSuffix[] = " is outside the sandbox's list; answered ENOSYS\n";
    char text[sizeof kPrefix + 12 + sizeof kSuffix];
    size_t length = 0;
    for (const char c : kPrefix) {
        if (c != '\0') {
            text[length++] = c;
        }
    }
    length += decimal(static_cast<unsigned>(info->si_syscall), text + length);
    for (const char c : kSuffix) {
        if (c != '\0') {
            text[length++] = c;
        }
    }
    const ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

} // namespace
#endif

bool answerBlockedCallsAsFailures() {
#if XWD_ANSWERS_BLOCKED_CALLS
    struct sigaction action {};
    action.sa_sigaction = onBlockedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSYS, &action, nullptr) == 0;
#else
    return false;
#endif
}

} // namespace xwdglycin
