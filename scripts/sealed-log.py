#!/usr/bin/env python3
"""Reads and writes sealed log files with Python's `cryptography` package, independently of
the program's own code (the log administrators' tool, and the interoperability test).

  sealed-log.py decrypt KEY FILE          prints the plaintext of a sealed file
  sealed-log.py seal PUBLIC_HEX IN OUT    seals IN into OUT, one chunk per 1 MiB

KEY is the recipient secret key: 64 hexadecimal digits, or the path of a file holding them
or holding the key as base64url (the local backend's "log-key"). The key is never printed.
Exit status 1 with the reason on stderr when a file does not authenticate.
"""
import base64
import hashlib
import os
import struct
import sys

from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives import serialization

MAGIC = b"FNDRLLOG"
HEADER = 44
MAX_CHUNK = 0x4000000


def raw(public_key):
    return public_key.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def read_key(text):
    if os.path.exists(text):
        with open(text, "rb") as f:
            text = f.read().decode("ascii").strip()
    if len(text) == 64:
        return bytes.fromhex(text)
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def nonce(i):
    return b"\0\0\0\0" + struct.pack("<Q", i)


def file_key(shared, ephemeral, recipient):
    return hashlib.blake2b(shared + ephemeral + recipient, digest_size=32).digest()


def decrypt(secret, data):
    if len(data) < HEADER or data[:8] != MAGIC:
        raise ValueError("bad magic")
    if data[8] != 1 or data[9] != 1:
        raise ValueError("unsupported version")
    private = X25519PrivateKey.from_private_bytes(secret)
    ephemeral = data[12:44]
    key = file_key(private.exchange(X25519PublicKey.from_public_bytes(ephemeral)), ephemeral, raw(private.public_key()))
    aead = ChaCha20Poly1305(key)
    out, pos, i = [], HEADER, 0
    while pos < len(data):
        if len(data) - pos < 4:
            break
        (n,) = struct.unpack_from("<I", data, pos)
        if n > MAX_CHUNK:
            raise ValueError("chunk too large")
        if len(data) - pos - 4 < n + 16:
            break
        try:
            out.append(aead.decrypt(nonce(i), data[pos + 4:pos + 4 + n + 16], data[:HEADER]))
        except Exception:
            raise ValueError("authentication failed at chunk %d" % i)
        pos += n + 20
        i += 1
    return b"".join(out)


def seal(recipient, plaintext):
    ephemeral = X25519PrivateKey.generate()
    ephemeral_public = raw(ephemeral.public_key())
    key = file_key(ephemeral.exchange(X25519PublicKey.from_public_bytes(recipient)), ephemeral_public, recipient)
    header = MAGIC + bytes([1, 1, 0, 0]) + ephemeral_public
    aead = ChaCha20Poly1305(key)
    parts = [header]
    for i, start in enumerate(range(0, len(plaintext), 1 << 20)):
        chunk = plaintext[start:start + (1 << 20)]
        parts.append(struct.pack("<I", len(chunk)) + aead.encrypt(nonce(i), chunk, header))
    return b"".join(parts)


def main(argv):
    if len(argv) == 4 and argv[1] == "decrypt":
        with open(argv[3], "rb") as f:
            data = f.read()
        try:
            sys.stdout.buffer.write(decrypt(read_key(argv[2]), data))
        except ValueError as error:
            print(error, file=sys.stderr)
            return 1
        return 0
    if len(argv) == 5 and argv[1] == "seal":
        with open(argv[3], "rb") as f:
            plaintext = f.read()
        with open(argv[4], "wb") as f:
            f.write(seal(bytes.fromhex(argv[2]), plaintext))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
