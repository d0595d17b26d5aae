/* Splits a secret into five share lines, any three of which rebuild it, and rebuilds it from three.
   Build: cc split_combine.c $(pkg-config --cflags --libs brak) */
#include <brak.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const char *secret = "the key of the backup volume";
  char *lines = NULL, *error = NULL;
  size_t lines_len = 0;
  int status = brak_split((const unsigned char *)secret, strlen(secret), 3, 5, NULL, &lines, &lines_len, &error);
  if (status != BRAK_OK) {
    fprintf(stderr, "split: %s (%d)\n", error ? error : "no message", status);
    brak_free(error, 0);
    return 1;
  }
  /* The last three lines: the text after the second line feed. */
  const char *third = strchr(strchr(lines, '\n') + 1, '\n') + 1;
  unsigned char *back = NULL;
  size_t back_len = 0;
  status = brak_combine(third, lines_len - (size_t)(third - lines), NULL, &back, &back_len, &error);
  brak_free(lines, lines_len);
  if (status != BRAK_OK) {
    fprintf(stderr, "combine: %s (%d)\n", error ? error : "no message", status);
    brak_free(error, 0);
    return 1;
  }
  const int same = back_len == strlen(secret) && memcmp(back, secret, back_len) == 0;
  printf("libbrak %s: %s\n", brak_version(), same ? "rebuilt the secret from three of five lines" : "MISMATCH");
  brak_free(back, back_len);
  return same ? 0 : 1;
}
