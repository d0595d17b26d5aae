"""Shamir secret sharing with libbrak, over its C interface (ctypes, standard library only).

    import brak
    lines = brak.split(b"the key", threshold=3, shares=5)   # a list of share lines (str)
    assert brak.combine(lines[1:4]) == b"the key"
    secret, left_out = brak.combine_checked(lines, threshold=3)   # left_out: numbers of lines left out

A refusal raises brak.Error, whose status is the C interface's (BRAK_EINVAL, BRAK_ENOMEM, BRAK_ERANDOM)
and whose message is the text that `brak` prints after "cli execution error: ". The share format keeps
no length, so a secret whose last byte is zero is refused. Python's own bytes and str objects cannot
be wiped; the library's buffers are wiped before they are freed.
"""

import ctypes

__all__ = ["Error", "split", "combine", "combine_checked", "version", "load", "BRAK_EINVAL", "BRAK_ENOMEM", "BRAK_ERANDOM"]

BRAK_OK = 0
BRAK_EINVAL = -1
BRAK_ENOMEM = -2
BRAK_ERANDOM = -3

_FILL = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_size_t)


class Error(Exception):
    """A call that libbrak refused: .status is the negative status, .message its text."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


_library = None


def load(path=None):
    """Loads libbrak from path, or else by its soname, libbrak.so.0, as the dynamic loader finds it (the
    library of libbrak0, or one that LD_LIBRARY_PATH names); returns the loaded library."""
    global _library
    library = ctypes.CDLL(path or "libbrak.so.0")
    text = ctypes.POINTER(ctypes.c_char)
    library.brak_split.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                                   ctypes.POINTER(text), ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(text)]
    library.brak_split.restype = ctypes.c_int
    library.brak_split_with_random.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_char_p, _FILL, ctypes.c_void_p,
        ctypes.POINTER(text), ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(text)]
    library.brak_split_with_random.restype = ctypes.c_int
    library.brak_combine.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.POINTER(text),
                                     ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(text)]
    library.brak_combine.restype = ctypes.c_int
    library.brak_combine_checked.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(text),
        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.POINTER(ctypes.c_size_t)),
        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(text)]
    library.brak_combine_checked.restype = ctypes.c_int
    library.brak_free.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    library.brak_free.restype = None
    library.brak_version.argtypes = []
    library.brak_version.restype = ctypes.c_char_p
    _library = library
    return library


def _lib():
    return _library if _library is not None else load()


def _prime(prime):
    if prime is None:
        return None
    return str(prime).encode("ascii")


def _check(library, status, error):
    if status == BRAK_OK:
        return
    message = ctypes.string_at(error).decode("utf-8", "replace") if error else ""
    library.brak_free(error, 0)
    raise Error(status, message)


def split(secret, threshold, shares, prime=None, fill=None):
    """The share lines of secret (bytes): `shares` lines, any `threshold` of which rebuild it. prime is a
    decimal integer or its text (None: 2^256 - 189); fill(length) -> bytes is the random source (None: a
    ChaCha20 stream keyed from the kernel for this call); a fill that raises ends the call, whose buffers the
    library wipes and frees, and its exception is raised again; a fill that returns other than `length`
    bytes ends it with BRAK_ERANDOM."""
    library = _lib()
    secret = bytes(secret)
    lines = ctypes.POINTER(ctypes.c_char)()
    length = ctypes.c_size_t()
    error = ctypes.POINTER(ctypes.c_char)()
    if fill is None:
        status = library.brak_split(secret, len(secret), threshold, shares, _prime(prime), ctypes.byref(lines),
                                    ctypes.byref(length), ctypes.byref(error))
    else:
        # ctypes cannot carry an exception out through C: the callback keeps it and fails the call, and it is
        # raised once the library has returned.
        raised = []

        def call(context, buffer, size):
            try:
                data = bytes(fill(size))
                if len(data) != size:
                    return 1
                ctypes.memmove(buffer, data, size)
                return 0
            except BaseException as exception:
                raised.append(exception)
                return 1
        callback = _FILL(call)
        status = library.brak_split_with_random(secret, len(secret), threshold, shares, _prime(prime), callback,
                                                None, ctypes.byref(lines), ctypes.byref(length),
                                                ctypes.byref(error))
        if raised:
            library.brak_free(lines, length.value)
            library.brak_free(error, 0)
            raise raised[0]
    _check(library, status, error)
    try:
        text = ctypes.string_at(lines, length.value).decode("ascii")
    finally:
        library.brak_free(lines, length.value)
    return text.splitlines()


def _share_text(lines):
    if not isinstance(lines, (str, bytes)):
        lines = "\n".join(lines)
    if isinstance(lines, str):
        lines = lines.encode("ascii", "replace")
    return lines


def combine(lines, prime=None, threshold=None):
    """The secret (bytes) that share lines rebuild: a list of lines, or text read as `brak comb` reads its
    standard input. With a threshold, the lines are checked against each other as `brak comb -threshold`
    checks them, and the lines left out are not told (combine_checked tells them)."""
    if threshold is not None:
        return combine_checked(lines, threshold, prime)[0]
    library = _lib()
    lines = _share_text(lines)
    secret = ctypes.POINTER(ctypes.c_char)()
    length = ctypes.c_size_t()
    error = ctypes.POINTER(ctypes.c_char)()
    status = library.brak_combine(lines, len(lines), _prime(prime), ctypes.byref(secret), ctypes.byref(length),
                                  ctypes.byref(error))
    _check(library, status, error)
    try:
        return ctypes.string_at(secret, length.value)
    finally:
        library.brak_free(secret, length.value)


def combine_checked(lines, threshold, prime=None):
    """(secret, left_out): the secret that share lines rebuild once checked against each other for the
    threshold they were split for, as `brak comb -threshold` checks them, and the numbers (from 1,
    ascending) of the lines left out as wrong. Refusals as comb -threshold gives them ("threshold must be
    at least 1", "need at least K shares, got M", "shares disagree: too many of them are wrong to tell
    which")."""
    library = _lib()
    lines = _share_text(lines)
    secret = ctypes.POINTER(ctypes.c_char)()
    length = ctypes.c_size_t()
    left_out = ctypes.POINTER(ctypes.c_size_t)()
    count = ctypes.c_size_t()
    error = ctypes.POINTER(ctypes.c_char)()
    # A threshold beyond int is refused as too many lines would be: clamped, it can never be met.
    threshold = max(min(int(threshold), 2**31 - 1), -2**31)
    status = library.brak_combine_checked(lines, len(lines), _prime(prime), threshold, ctypes.byref(secret),
                                          ctypes.byref(length), ctypes.byref(left_out), ctypes.byref(count),
                                          ctypes.byref(error))
    _check(library, status, error)
    try:
        numbers = [left_out[i] for i in range(count.value)]
        return ctypes.string_at(secret, length.value), numbers
    finally:
        library.brak_free(secret, length.value)
        library.brak_free(left_out, 0)


def version():
    """The version of the loaded libbrak."""
    return _lib().brak_version().decode("ascii")

