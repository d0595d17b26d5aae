/* brak: Shamir secret sharing over a prime field, the C interface.
 *
 * Every function may be called from several threads at once; the library keeps no global state, prints
 * nothing, reads no environment variable, touches no signal or limit and never ends the process. */
#ifndef BRAK_H
#define BRAK_H

#include <stddef.h>

/* The version of this header, as brak_version gives the library's. */
#define BRAK_VERSION_MAJOR 0
#define BRAK_VERSION_MINOR 1
#define BRAK_VERSION_PATCH 0

/* A result that must be looked at, and pointer arguments (counted from 1) that must not be NULL; on a
   compiler without these attributes they are nothing. Defining BRAK_NO_NONNULL leaves out the second:
   the library's own build does, so that its checks for NULL stay in place for callers built without
   the marks. */
#if defined(__GNUC__) || defined(__clang__)
#define BRAK_MUST_USE __attribute__((warn_unused_result))
#if defined(BRAK_NO_NONNULL)
#define BRAK_NONNULL(...)
#else
#define BRAK_NONNULL(...) __attribute__((nonnull(__VA_ARGS__)))
#endif
#else
#define BRAK_MUST_USE
#define BRAK_NONNULL(...)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0 on success, else a negative brak_status; on failure *error (when error is not NULL) receives the
   message, allocated by the library. Every buffer returned is freed with brak_free, which wipes it. */
typedef enum { BRAK_OK = 0, BRAK_EINVAL = -1, BRAK_ENOMEM = -2, BRAK_ERANDOM = -3 } brak_status;

/* Splits secret_len bytes at secret into `shares` share lines, any `threshold` of which rebuild it. prime
   is a decimal text (NULL or "": 2^256 - 189); the random values come from a ChaCha20 stream keyed from
   the kernel for this call. *lines receives the lines, each followed by a line feed, NUL-terminated, and
   *lines_len their length without the NUL; free them with brak_free(*lines, *lines_len). The share
   format keeps no length, so a secret whose last byte is zero is refused (BRAK_EINVAL). */
BRAK_MUST_USE BRAK_NONNULL(6, 7)
int brak_split(const unsigned char *secret, size_t secret_len, int threshold, int shares,
               const char *prime /* NULL: the default */, char **lines /* NUL-terminated, one share
               line and a line feed each, as gen prints them */, size_t *lines_len, char **error);

/* brak_split with the caller's random source: fill(context, buffer, length) fills length bytes (at most
   256 at a time) and returns 0, or returns non-zero to fail the call with BRAK_ERANDOM. A fill whose
   values keep being refused (out of range, or already drawn) fails with BRAK_ERANDOM once it has been
   asked for 64 times the bytes that the request needs, plus 64 KiB. */
BRAK_MUST_USE BRAK_NONNULL(6, 8, 9)
int brak_split_with_random(const unsigned char *secret, size_t secret_len, int threshold, int shares,
               const char *prime, int (*fill)(void *context, unsigned char *buffer, size_t length),
               void *context, char **lines, size_t *lines_len, char **error);

/* Rebuilds the secret from lines_len bytes of share lines, read as `brak comb` reads its standard input
   (one line per line feed, blanks around a line and empty lines ignored). *secret receives the bytes
   (followed by a NUL that *secret_len does not count); free them with brak_free(*secret, *secret_len). */
BRAK_MUST_USE BRAK_NONNULL(4, 5)
int brak_combine(const char *lines /* share lines, read as comb reads standard input */, size_t lines_len,
                 const char *prime, unsigned char **secret, size_t *secret_len, char **error);

/* brak_combine with the lines checked against each other as `brak comb -threshold` checks them: fewer
   than `threshold` lines are refused ("need at least K shares, got M"); with more, a line off its pieces'
   polynomials, a line that is not a share and a line with another number of chunks than most are wrong
   lines, left out while they number at most (M - K) / 2 (else "shares disagree: too many of them are
   wrong to tell which"). *left_out receives the numbers of the lines left out (from 1, in the order
   read, empty lines not counted; ascending) and *left_out_count how many, or NULL and 0 when none; free
   it with brak_free(*left_out, 0). A threshold below 1 is BRAK_EINVAL ("threshold must be at least 1"). */
BRAK_MUST_USE BRAK_NONNULL(5, 6, 7, 8)
int brak_combine_checked(const char *lines, size_t lines_len, const char *prime, int threshold,
                         unsigned char **secret, size_t *secret_len, size_t **left_out,
                         size_t *left_out_count, char **error);

/* Wipes the whole of a buffer that the library returned (its size is kept with it, so every byte is wiped
   whatever length says: the length the call gave, or 0 for a message) and frees it. NULL is allowed. */
void brak_free(void *buffer, size_t length);

/* The library's version, as "0.1.0". */
BRAK_MUST_USE const char *brak_version(void);

#ifdef __cplusplus
}
#endif

#endif
