// instrumented_memory.h: whether this build's resident memory says
// anything about the tool: sanitizer builds keep shadow memory and freed
// blocks in quarantine, so there it does not.
#ifndef XWD_TESTS_INSTRUMENTED_MEMORY_H
#define XWD_TESTS_INSTRUMENTED_MEMORY_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XWD_MEMORY_IS_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XWD_MEMORY_IS_INSTRUMENTED 1
#endif
#endif

#endif // XWD_TESTS_INSTRUMENTED_MEMORY_H
