/* brak: Shamir secret sharing over a prime field, the C interface.
 *
 * Every function may be called from several threads at once; the library keeps no global state, prints
 * nothing, reads no environment variable, touches no signal or limit and never ends the process. */
#ifndef BRAK_H
#define BRAK_H

#include <stddef.h>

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
int brak_split(const unsigned char *secret, size_t secret_len, int threshold, int shares,
               const char *prime /* NULL: the default */, char **lines /* NUL-terminated, one share
               line and a line feed each, as gen prints them */, size_t *lines_len, char **error);

/* brak_split with the caller's random source: fill(context, buffer, length) fills length bytes (at most
   256 at a time) and returns 0, or returns non-zero to fail the call with BRAK_ERANDOM. A fill whose
   values keep being refused (out of range, or already drawn) fails with BRAK_ERANDOM once it has been
   asked for 64 times the bytes that the request needs, plus 64 KiB. */
int brak_split_with_random(const unsigned char *secret, size_t secret_len, int threshold, int shares,
               const char *prime, int (*fill)(void *context, unsigned char *buffer, size_t length),
               void *context, char **lines, size_t *lines_len, char **error);

/* Rebuilds the secret from lines_len bytes of share lines, read as `brak comb` reads its standard input
   (one line per line feed, blanks around a line and empty lines ignored). *secret receives the bytes
   (followed by a NUL that *secret_len does not count); free them with brak_free(*secret, *secret_len). */
int brak_combine(const char *lines /* share lines, read as comb reads standard input */, size_t lines_len,
                 const char *prime, unsigned char **secret, size_t *secret_len, char **error);

/* Wipes the whole of a buffer that the library returned (its size is kept with it, so every byte is wiped
   whatever length says: the length the call gave, or 0 for a message) and frees it. NULL is allowed. */
void brak_free(void *buffer, size_t length);

/* The library's version, as "0.1.0". */
const char *brak_version(void);

#ifdef __cplusplus
}
#endif

#endif
