/* The C interface from C, through libbrak.so.0: round trips, every refusal with its status and message,
   the checked rebuild's left-out lines,
   brak_free's wiping, a failing and a stuck fill, calls from several threads. Run with "memory" as its
   argument, it limits its own address space first and checks that a split too big for it is
   BRAK_ENOMEM. */
#define _GNU_SOURCE
/* Built as a caller whose compiler knows no non-null marks, so that the library's own checks for NULL
   are what the refusals below reach (a marked call with NULL is undefined). */
#define BRAK_NO_NONNULL
#include <brak.h>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

/* Raised by CHECK and by the table loops, read by main for the exit status. It has no lock, so the
   worker threads leave it alone and count in slots of their own. */
static int failures = 0;

/* The condition is evaluated exactly once, so calls with effects may stand inside it. A failed
   check is counted and the test goes on; the do-while wrapper makes the macro a single statement,
   as the unbraced loop in threads() needs. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* free, seen by the test: when the block being freed holds the watched range, whether that range was all
   zeros at that moment. brak_free's call of free resolves to this one, as the program's symbols come
   first; a sanitizer's runtime, which frees through it while it starts, keeps its own. */
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define BRAK_WATCH_FREE 1
#endif
#ifdef BRAK_WATCH_FREE
/* The range that free looks for. wiping() sets it just before a brak_free, while no other thread
   runs, and free clears it at the first match. */
static const unsigned char *watched = NULL;
static size_t watched_len = 0;
/* Tells a range that was wiped from one that was never freed at all. wiping() resets this flag
   alone between its two blocks, because free sets watched_zero afresh at every match. */
static int watched_seen = 0;
static int watched_zero = 0;

void free(void *block) {
  static void (*real_free)(void *) = NULL;
  /* RTLD_NEXT finds the definition of free that comes after this program's own, which is the one
     that really releases memory. It is looked up on the first call and kept. Going through
     uintptr_t avoids a direct conversion from object pointer to function pointer, which ISO C does
     not define. */
  if (real_free == NULL) real_free = (void (*)(void *))(uintptr_t)dlsym(RTLD_NEXT, "free");
  if (watched != NULL && block != NULL) {
    const unsigned char *start = block;
    /* The test is for containment, not for equal addresses: the watched range may start inside the
       block, and the block may be larger than the range. malloc_usable_size gives the block's real
       room, which is at least what was asked for. */
    if (watched >= start && watched + watched_len <= start + malloc_usable_size(block)) {
      watched_seen = 1;
      watched_zero = 1;
      /* The bytes have to be read before real_free below, since afterwards the block no longer
         belongs to the program. */
      for (size_t i = 0; i < watched_len; ++i)
        if (watched[i] != 0) watched_zero = 0;
      /* One match ends the watch. The allocator may hand the same address out again, and a later
         free of that block would overwrite the result. */
      watched = NULL;
    }
  }
  real_free(block);
}
#endif

/* The array also holds the terminating zero, so callers pass sizeof secret - 1, which is 60. That
   is more than thirty-two bytes, so the secret does not fit a single piece. */
static const unsigned char secret[] = "correct horse battery staple, and more than thirty-two bytes";

/* Splits 3 of 5 under each prime text, checks the shape of the lines, then rebuilds from three of
   them and compares with the secret. The same entry of primes goes to both calls, since shares
   have to be combined under the prime they were made with. */
static void round_trips(void) {
  const char *primes[] = {NULL, "", "115792089237316195423570985008687907853269984665640564039457584007913129639747",
                          "115792089237316195423570985008687907853269984665640564039457584007913129640233"};
  for (size_t p = 0; p < sizeof primes / sizeof primes[0]; ++p) {
    const size_t length = sizeof secret - 1;
    char *lines = NULL;
    size_t lines_len = 0;
    /* Starts as a non-null value, so that the check for NULL after the call proves that the
       library wrote it. */
    char *error = (char *)1;
    CHECK(brak_split(secret, length, 3, 5, primes[p], &lines, &lines_len, &error) == BRAK_OK);
    CHECK(error == NULL);
    /* Equal lengths show that the text is terminated, holds no zero byte inside, and that
       lines_len leaves the terminator out. */
    CHECK(lines != NULL && strlen(lines) == lines_len && lines[lines_len - 1] == '\n');
    size_t count = 0;
    for (size_t i = 0; i < lines_len; ++i) count += lines[i] == '\n';
    CHECK(count == 5);
    /* Any three lines: the second, fourth and fifth, with blanks and an empty line around them. */
    const char *second = strchr(lines, '\n') + 1;
    /* Starting from the second line, the inner strchr finds that line's end and the outer one the
       end of the third. */
    const char *fourth = strchr(strchr(second, '\n') + 1, '\n') + 1;
    /* Counts the newline too. The lines of one split are taken to be equally long, which is why 2
       * line below covers the fourth and fifth together. */
    const size_t line = (size_t)(strchr(second, '\n') - second) + 1;
    char picked[4096];
    int n = snprintf(picked, sizeof picked, "\n  %.*s\t%.*s\r\n", (int)line, second, (int)(2 * line), fourth);
    /* snprintf returns the length it wanted to write, so a value below the buffer's size shows
       that no share was cut off. */
    CHECK(n > 0 && (size_t)n < sizeof picked);
    unsigned char *back = NULL;
    size_t back_len = 0;
    CHECK(brak_combine(picked, (size_t)n, primes[p], &back, &back_len, NULL) == BRAK_OK);
    /* back[back_len] lies one past the counted bytes: the result carries a terminating zero that
       its length does not include. */
    CHECK(back_len == length && memcmp(back, secret, length) == 0 && back[back_len] == 0);
    brak_free(back, back_len);
    brak_free(lines, lines_len);
  }
}

/* One row of the refusal table. A row with lines set goes to brak_combine and its secret and
   counts are ignored; otherwise it goes to brak_split. */
struct Refusal {
  const char *name;
  const unsigned char *secret;
  size_t secret_len;
  int threshold, shares;
  const char *prime;
  const char *lines; /* NULL: a split */
  int status;
  const char *message;
};

static void refusals(void) {
  static const char *one_line = NULL;
  char *lines = NULL;
  size_t lines_len = 0;
  CHECK(brak_split(secret, 10, 2, 2, NULL, &lines, &lines_len, NULL) == BRAK_OK);
  /* Both lines, valid as they stand, so the row that uses them is refused for its prime text and
     for nothing else. */
  one_line = lines;
  char twice[1024];
  const size_t line = (size_t)(strchr(lines, '\n') - lines) + 1;
  /* The same line twice gives two points with the same x. Their difference is zero, and
     interpolation would need its inverse. */
  snprintf(twice, sizeof twice, "%.*s%.*s", (int)line, lines, (int)line, lines);
  char mixed[1024];
  char *longer = NULL;
  size_t longer_len = 0;
  CHECK(brak_split(secret, sizeof secret - 1, 2, 2, NULL, &longer, &longer_len, NULL) == BRAK_OK);
  /* One line made from a 10-byte secret, followed by two from the 60-byte one, so the lengths
     cannot agree. */
  snprintf(mixed, sizeof mixed, "%.*s%s", (int)line, lines, longer);
  /* The row passes 32 of these bytes, which read as one number give 2^256 - 1, the largest that 32
     bytes can hold. */
  const unsigned char high[33] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  /* Messages are compared whole, down to the trailing space in the empty secret's. The row with
     both a zero last byte and 3 of 2 pins the order of the checks: the counts are refused before
     the secret is looked at. Its literal "ab\0" has length 3, so the written zero is part of the
     secret. */
  const struct Refusal table[] = {
      {"more needed than made", secret, 4, 3, 2, NULL, NULL, BRAK_EINVAL, "3 can't exceed 2"},
      {"threshold 0", secret, 4, 0, 2, NULL, NULL, BRAK_EINVAL, "minimum must be at least 1"},
      {"prime text", secret, 4, 2, 3, "abc", NULL, BRAK_EINVAL, "bad prime value abc"},
      {"empty secret", secret, 0, 2, 3, NULL, NULL, BRAK_EINVAL, "invalid share "},
      {"last byte zero", (const unsigned char *)"ab\0", 3, 2, 3, NULL, NULL, BRAK_EINVAL,
       "secret ends in a zero byte, which shares cannot keep"},
      {"last byte zero, counts first", (const unsigned char *)"ab\0", 3, 3, 2, NULL, NULL, BRAK_EINVAL,
       "3 can't exceed 2"},
      {"piece at the prime", high, 32, 2, 2, NULL, NULL, BRAK_EINVAL, "secret piece 0 is not below the prime"},
      {"small prime", secret, 1, 2, 3, "7", NULL, BRAK_EINVAL, "secret piece 0 is not below the prime"},
      {"prime too large", secret, 4, 2, 3,
       "59285549689505892056868344324448208820874232148807968788202283012051522375647232", NULL, BRAK_EINVAL,
       "prime too large for the share format"},
      {"no line", NULL, 0, 0, 0, NULL, " \n\n", BRAK_EINVAL, "no share given"},
      {"not a share", NULL, 0, 0, 0, NULL, "abc\n", BRAK_EINVAL, "invalid share"},
      {"a line twice", NULL, 0, 0, 0, NULL, twice, BRAK_EINVAL, "math.big: No multiplicative inverse"},
      {"lengths differ", NULL, 0, 0, 0, NULL, mixed, BRAK_EINVAL, "share lengths differ"},
      {"combine's prime text", NULL, 0, 0, 0, "12x", one_line, BRAK_EINVAL, "bad prime value 12x"},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    const struct Refusal *r = &table[i];
    char *error = NULL;
    int status;
    if (r->lines == NULL) {
      /* Values that no refusal may leave behind: the check after the call shows that the outputs
         were reset to NULL and 0 even though nothing was made. */
      char *made = (char *)1;
      size_t made_len = 7;
      status = brak_split(r->secret, r->secret_len, r->threshold, r->shares, r->prime, &made, &made_len, &error);
      CHECK(made == NULL && made_len == 0);
    } else {
      unsigned char *back = (unsigned char *)1;
      size_t back_len = 7;
      status = brak_combine(r->lines, strlen(r->lines), r->prime, &back, &back_len, &error);
      CHECK(back == NULL && back_len == 0);
    }
    /* The NULL test must come before strcmp. The row's name is printed because a CHECK here would
       report the same line for every row. */
    if (status != r->status || error == NULL || strcmp(error, r->message) != 0) {
      fprintf(stderr, "%s: status %d, message \"%s\"\n", r->name, status, error ? error : "(none)");
      ++failures;
    }
    brak_free(error, 0);
  }
  /* No room for the result: refused, and no message asked for is no fault. */
  CHECK(brak_split(secret, 4, 2, 2, NULL, NULL, &lines_len, NULL) == BRAK_EINVAL);
  CHECK(brak_combine(NULL, 5, NULL, NULL, NULL, NULL) == BRAK_EINVAL);
  size_t count = 0;
  CHECK(brak_combine_checked(lines, lines_len, NULL, 1, NULL, &lines_len, NULL, &count, NULL) == BRAK_EINVAL);
  char *error = NULL;
  CHECK(brak_split_with_random(secret, 4, 2, 2, NULL, NULL, NULL, &lines, &lines_len, &error) == BRAK_EINVAL);
  CHECK(error != NULL && strcmp(error, "fill must not be NULL") == 0);
  brak_free(error, 0);
  brak_free(longer, longer_len);
  brak_free(lines, 0);
}

/* The line of text at index `line` (from 0) of a split's lines, with one character of the y field of its
   first piece changed, or replaced by "not a share". */
static void spoil(char *lines, int line, int unreadable, char *out, size_t out_size) {
  /* Here `lines` is read while `out` is written, so the two must be different buffers. The text
     needs a newline after every line up to the chosen one, as the strchr results are used
     unchecked. */
  const char *at = lines;
  for (int i = 0; i < line; ++i) at = strchr(at, '\n') + 1;
  const size_t before = (size_t)(at - lines);
  /* Points at the newline itself, so the replaced line keeps its ending and the lines after it
     keep their numbers. */
  const char *end = strchr(at, '\n');
  if (unreadable) {
    snprintf(out, out_size, "%.*snot a share%s", (int)before, lines, end);
  } else {
    snprintf(out, out_size, "%s", lines);
    /* Offset 53 of the line falls inside the y field. Writing A, or B where an A already stood,
       makes sure that the character changes while the line can still be read as a share, now with
       a wrong value. */
    out[before + 44 + 9] = out[before + 44 + 9] == 'A' ? 'B' : 'A';
  }
}

/* One row for brak_combine_checked. With BRAK_OK, a message of NULL expects the secret and any
   other expects some different value; with a refusal it is the exact text. The numbers in left_out
   count lines from 1, so a line spoiled at index 1 is listed as 2. */
struct Checked {
  const char *name;
  const char *lines;
  const char *prime;
  int threshold;
  int status;
  const char *message; /* NULL: the secret comes back */
  size_t left_out_count;
  size_t left_out[2];
};

/* brak_combine_checked: the lines left out, and its refusals with comb -threshold's texts. */
static void checked(void) {
  const char *other = "115792089237316195423570985008687907853269984665640564039457584007913129640233";
  char *five = NULL, *five_other = NULL, *seven = NULL;
  size_t five_len = 0, five_other_len = 0, seven_len = 0;
  CHECK(brak_split(secret, sizeof secret - 1, 3, 5, NULL, &five, &five_len, NULL) == BRAK_OK);
  CHECK(brak_split(secret, sizeof secret - 1, 3, 7, NULL, &seven, &seven_len, NULL) == BRAK_OK);
  CHECK(brak_split(secret, sizeof secret - 1, 3, 5, other, &five_other, &five_other_len, NULL) == BRAK_OK);
  static char one_wrong[4096], two_bad[4096], seven_wrong[4096], seven_bad[4096], other_wrong[4096],
      first_three[4096];
  spoil(five, 1, 0, one_wrong, sizeof one_wrong);
  spoil(one_wrong, 3, 1, two_bad, sizeof two_bad);
  spoil(seven, 1, 0, seven_wrong, sizeof seven_wrong);
  spoil(seven_wrong, 3, 1, seven_bad, sizeof seven_bad);
  spoil(five_other, 4, 0, other_wrong, sizeof other_wrong);
  snprintf(first_three, sizeof first_three, "%s", one_wrong);
  *strchr(strchr(strchr(first_three, '\n') + 1, '\n') + 1, '\n') = 0;
  const char *too_many = "shares disagree: too many of them are wrong to tell which";
  /* The row with threshold -1 also has a bad prime, and expects the threshold's message, which
     fixes the order of those two checks. */
  const struct Checked table[] = {
      {"every line fits", five, NULL, 3, BRAK_OK, NULL, 0, {0}},
      {"one wrong", one_wrong, NULL, 3, BRAK_OK, NULL, 1, {2}},
      {"one wrong and one unreadable among seven", seven_bad, NULL, 3, BRAK_OK, NULL, 2, {2, 4}},
      {"another prime, one wrong", other_wrong, other, 3, BRAK_OK, NULL, 1, {5}},
      {"too many wrong", two_bad, NULL, 3, BRAK_EINVAL, too_many, 0, {0}},
      {"as many lines as the threshold: nothing to check", first_three, NULL, 3, BRAK_OK, "", 0, {0}},
      {"too few", first_three, NULL, 4, BRAK_EINVAL, "need at least 4 shares, got 3", 0, {0}},
      {"threshold 0", five, NULL, 0, BRAK_EINVAL, "threshold must be at least 1", 0, {0}},
      {"threshold -1, before the prime", five, "x", -1, BRAK_EINVAL, "threshold must be at least 1", 0, {0}},
      {"bad prime", five, "x", 3, BRAK_EINVAL, "bad prime value x", 0, {0}},
  };
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    const struct Checked *c = &table[i];
    unsigned char *back = (unsigned char *)1;
    size_t back_len = 7;
    size_t *left_out = (size_t *)1;
    size_t left_out_count = 7;
    char *error = NULL;
    const int status = brak_combine_checked(c->lines, strlen(c->lines), c->prime, c->threshold, &back, &back_len,
                                            &left_out, &left_out_count, &error);
    /* The counts are compared first, so memcmp never reads beyond the two entries a row can hold.
       When nothing is left out, the list itself must be NULL. */
    int right = status == c->status && left_out_count == c->left_out_count &&
                (left_out_count == 0 ? left_out == NULL
                                     : memcmp(left_out, c->left_out, left_out_count * sizeof(size_t)) == 0);
    if (c->message == NULL) {
      right = right && error == NULL && back_len == sizeof secret - 1 && memcmp(back, secret, back_len) == 0;
    } else if (c->status == BRAK_OK) {
      /* Three lines with a wrong one among them give some other value, without an error. */
      right = right && error == NULL && back != NULL && (back_len != sizeof secret - 1 || memcmp(back, secret, back_len) != 0);
    } else {
      right = right && back == NULL && back_len == 0 && error != NULL && strcmp(error, c->message) == 0;
    }
    if (!right) {
      fprintf(stderr, "%s: status %d, %zu left out, message \"%s\"\n", c->name, status, left_out_count,
              error ? error : "(none)");
      ++failures;
    }
    if (status == BRAK_OK) brak_free(back, back_len);
    brak_free(left_out, 0);
    brak_free(error, 0);
  }
  brak_free(five, five_len);
  brak_free(five_other, five_other_len);
  brak_free(seven, seven_len);
}

/* Frees a rebuilt secret and a set of lines through brak_free, and has the replaced free report
   whether their bytes were already zero when they arrived there. */
static void wiping(void) {
  char *lines = NULL;
  size_t lines_len = 0;
  CHECK(brak_split(secret, sizeof secret - 1, 2, 3, NULL, &lines, &lines_len, NULL) == BRAK_OK);
  unsigned char *back = NULL;
  size_t back_len = 0;
  CHECK(brak_combine(lines, lines_len, NULL, &back, &back_len, NULL) == BRAK_OK);
#ifdef BRAK_WATCH_FREE
  /* Set directly before brak_free, so that no other block freed in between can use up the watch.
     The range ends before the terminator. */
  watched = back;
  watched_len = back_len;
  watched_seen = 0;
#endif
  brak_free(back, back_len);
#ifdef BRAK_WATCH_FREE
  CHECK(watched_seen && watched_zero);
  watched = (const unsigned char *)lines;
  watched_len = lines_len;
  watched_seen = 0;
#endif
  brak_free(lines, 0); /* the length is not needed: the block knows its size */
#ifdef BRAK_WATCH_FREE
  CHECK(watched_seen && watched_zero);
#endif
  /* Freeing NULL must do nothing; other tests rely on it when they free an error that was never
     set. */
  brak_free(NULL, 0);
}

static int failing_fill(void *context, unsigned char *buffer, size_t length) {
  (void)buffer;
  (void)length;
  /* The counter goes to 1 and returns 0, then to 2 and returns 1, which is a failure. The split
     therefore has to ask at least twice for its refusal to show. */
  return ++*(int *)context >= 2; /* the first call succeeds */
}

static int zero_fill(void *context, unsigned char *buffer, size_t length) {
  *(size_t *)context += length;
  memset(buffer, 0, length);
  return 0;
}

/* A small generator, so that the same context gives the same lines. */
static int counter_fill(void *context, unsigned char *buffer, size_t length) {
  /* The state lives in the caller's context and moves one step per byte, so the stream does not
     depend on how the library cuts its requests. The top byte is taken because the low bits of
     such a generator repeat after short periods. */
  uint64_t *state = context;
  for (size_t i = 0; i < length; ++i) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    buffer[i] = (unsigned char)(*state >> 56);
  }
  return 0;
}

static void fills(void) {
  /* Non-null at first, so the check below shows that a failed fill resets the output. */
  char *lines = (char *)1;
  size_t lines_len = 0;
  char *error = NULL;
  int calls = 0;
  CHECK(brak_split_with_random(secret, sizeof secret - 1, 3, 4, NULL, failing_fill, &calls, &lines, &lines_len,
                               &error) == BRAK_ERANDOM);
  CHECK(lines == NULL && error != NULL &&
        strcmp(error, "crypto.rand.ReadError: crypto.rand.read() error reading random bytes") == 0);
  brak_free(error, 0);
  /* All zeros: every value drawn is 0, which is never used; the call ends at the bound. */
  size_t given = 0;
  CHECK(brak_split_with_random(secret, 5, 2, 2, NULL, zero_fill, &given, &lines, &lines_len, &error) ==
        BRAK_ERANDOM);
  CHECK(error != NULL && strcmp(error, "the random source gave no usable value within its bound of bytes") == 0);
  /* given is the sum of the lengths asked for. It must be above 0, or the fill was never used, and
     at most 6912 + 65536 = 72448, which shows that the retries end. */
  CHECK(given > 0 && given <= 64 * 3 * 36 + 65536);
  brak_free(error, 0);
  /* The same stream, the same lines; and they combine. */
  uint64_t a = 42, b = 42;
  char *first = NULL, *second = NULL;
  size_t first_len = 0, second_len = 0;
  /* Each split gets a state of its own, both starting at 42, because counter_fill changes the
     state it is given. */
  CHECK(brak_split_with_random(secret, 20, 2, 3, "115792089237316195423570985008687907853269984665640564039457584007913129640233", counter_fill, &a,
                               &first, &first_len, NULL) == BRAK_OK);
  CHECK(brak_split_with_random(secret, 20, 2, 3, "115792089237316195423570985008687907853269984665640564039457584007913129640233", counter_fill, &b,
                               &second, &second_len, NULL) == BRAK_OK);
  CHECK(first_len == second_len && strcmp(first, second) == 0);
  unsigned char *back = NULL;
  size_t back_len = 0;
  CHECK(brak_combine(first, first_len, "115792089237316195423570985008687907853269984665640564039457584007913129640233", &back, &back_len, NULL) ==
        BRAK_OK);
  CHECK(back_len == 20 && memcmp(back, secret, 20) == 0);
  brak_free(back, back_len);
  brak_free(first, first_len);
  brak_free(second, second_len);
}

/* Runs split and combine twenty times and counts what goes wrong in the int it was given, without
   touching shared data of the test. */
static void *worker(void *argument) {
  int *bad = argument;
  for (int round = 0; round < 20; ++round) {
    unsigned char mine[40];
    /* Bytes lie between 1 and 255: a sum of 254 gives 255, and 255 gives 1. None is zero, since a
       secret ending in a zero byte would be refused. The slot's address makes the threads' secrets
       differ. */
    for (size_t i = 0; i < sizeof mine; ++i) mine[i] = (unsigned char)(1 + (round * 7 + i + (size_t)(uintptr_t)bad) % 255);
    char *lines = NULL;
    size_t lines_len = 0;
    if (brak_split(mine, sizeof mine, 2, 3, NULL, &lines, &lines_len, NULL) != BRAK_OK) {
      ++*bad;
      continue;
    }
    unsigned char *back = NULL;
    size_t back_len = 0;
    /* All three lines are handed over though two would do, so a spare line must not disturb the
       result. */
    if (brak_combine(lines, lines_len, NULL, &back, &back_len, NULL) != BRAK_OK || back_len != sizeof mine ||
        memcmp(back, mine, sizeof mine) != 0)
      ++*bad;
    brak_free(back, back_len);
    brak_free(lines, lines_len);
  }
  return NULL;
}

static void threads(void) {
  /* An enum constant keeps the arrays at a fixed size; a const int would make them
     variable-length, and such an array cannot take the {0} initializer. */
  enum { count = 8 };
  pthread_t thread[count];
  int bad[count] = {0};
  for (int i = 0; i < count; ++i) CHECK(pthread_create(&thread[i], NULL, worker, &bad[i]) == 0);
  for (int i = 0; i < count; ++i) {
    /* Joining comes before reading bad[i], as it makes the worker's writes visible here. */
    pthread_join(thread[i], NULL);
    CHECK(bad[i] == 0);
  }
}

/* A split whose lines cannot fit the address space left: BRAK_ENOMEM and the message, never an abort. */
static void memory(void) {
  const size_t size = 8u << 20;
  unsigned char *big = malloc(size);
  CHECK(big != NULL);
  /* Filled before the limit is set, with a byte that is not zero, so the secret is not refused for
     its last byte. */
  memset(big, 'a', size);
  /* The hard limit is lowered as well, and an ordinary process cannot raise it again. Forty lines
     carrying 8 MiB each come to 320 MiB even before they are written out as text, and the test
     counts on the whole passing 512 MiB. */
  struct rlimit limit = {.rlim_cur = 512u << 20, .rlim_max = 512u << 20};
  CHECK(setrlimit(RLIMIT_AS, &limit) == 0);
  char *lines = NULL;
  size_t lines_len = 0;
  char *error = NULL;
  const int status = brak_split(big, size, 2, 40, NULL, &lines, &lines_len, &error);
  if (status != BRAK_ENOMEM || error == NULL || strcmp(error, "out of memory") != 0) {
    fprintf(stderr, "memory: status %d, message \"%s\"\n", status, error ? error : "(none)");
    ++failures;
  }
  brak_free(error, 0);
  brak_free(lines, lines_len);
  free(big);
}

int main(int argc, char **argv) {
  /* The memory check has a run to itself, because its address space limit would stay in force for
     the other tests. */
  if (argc > 1 && strcmp(argv[1], "memory") == 0) {
    memory();
  } else {
    /* This asks the loaded library, while the check below asks the header's macros, so a header
       and a library of different versions are noticed. */
    CHECK(strcmp(brak_version(), BRAK_TEST_VERSION) == 0);
    char header_version[32];
    snprintf(header_version, sizeof header_version, "%d.%d.%d", BRAK_VERSION_MAJOR, BRAK_VERSION_MINOR,
             BRAK_VERSION_PATCH);
    CHECK(strcmp(header_version, BRAK_TEST_VERSION) == 0);
    round_trips();
    refusals();
    checked();
    wiping();
    fills();
    /* Comes after wiping(), since free reads the watch variables without a lock and they must not
       change while the workers run. */
    threads();
  }
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  /* The count itself is not returned: an exit status keeps just its low eight bits, so 256
     failures would look like success. */
  return failures == 0 ? 0 : 1;
}
