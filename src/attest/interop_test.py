#!/usr/bin/python3
"""Envelope and key-file interoperability with an independent implementation.

Python's cryptography package seals envelopes that the tool opens and opens
envelopes that the tool seals, by the same derivation: one-time X25519 key,
HKDF-SHA256 with salt = one-time public key || recipient public key and info
"tolvin-attest-v1", AES-256-GCM with the tag appended. The development key
files must load with the openssl command-line tool as a matching Ed25519 pair.

Usage: interop_test.py PATH-TO-TOOL
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey, Ed25519PublicKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

TOOL = None
LABEL = b"tolvin-attest-v1"


def raw_public(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def derive(shared, eph_pub, recipient_pub, swap=False):
    salt = recipient_pub + eph_pub if swap else eph_pub + recipient_pub
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=LABEL).derive(shared)


def py_seal(recipient_pub, message, aad, swap=False):
    eph = X25519PrivateKey.generate()
    eph_pub = raw_public(eph)
    key = derive(eph.exchange(X25519PublicKey.from_public_bytes(recipient_pub)), eph_pub, recipient_pub, swap)
    nonce = os.urandom(12)
    ct = AESGCM(key).encrypt(nonce, message, aad)
    b64 = lambda b: base64.b64encode(b).decode()
    return {"ephemeralPub": b64(eph_pub), "nonce": b64(nonce), "ciphertext": b64(ct)}


def py_open(recipient_priv, env, aad):
    eph_pub = base64.b64decode(env["ephemeralPub"], validate=True)
    nonce = base64.b64decode(env["nonce"], validate=True)
    ct = base64.b64decode(env["ciphertext"], validate=True)
    key = derive(recipient_priv.exchange(X25519PublicKey.from_public_bytes(eph_pub)), eph_pub, raw_public(recipient_priv))
    return AESGCM(key).decrypt(nonce, ct, aad)


def run(args, stdin=b""):
    return subprocess.run([TOOL] + args, input=stdin, capture_output=True, timeout=60)


class Interop(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        r = run(["x25519-keygen", "-out-dir", self.dir])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.key_file = os.path.join(self.dir, "recipient.key")
        self.pub_file = os.path.join(self.dir, "recipient.pub")
        with open(self.key_file, "rb") as f:
            self.priv = X25519PrivateKey.from_private_bytes(base64.b64decode(f.read().strip(), validate=True))
        with open(self.pub_file, "rb") as f:
            self.pub = base64.b64decode(f.read().strip(), validate=True)

    def tearDown(self):
        self.tmp.cleanup()

    def test_key_files_are_a_pair(self):
        self.assertEqual(raw_public(self.priv), self.pub)

    def test_tool_opens_what_python_seals(self):
        for message, aad in [(b"interop message", "release-9"), (b"", ""), (bytes(range(256)) * 40, "bulk \u00e9")]:
            with self.subTest(size=len(message), aad=aad):
                env = py_seal(self.pub, message, aad.encode())
                r = run(["open", "-priv", self.key_file, "-aad", aad], json.dumps(env).encode())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, message)
                self.assertEqual(r.stderr, b"")

    def test_python_opens_what_the_tool_seals(self):
        for message, aad in [(b"sealed by the tool\n", "ctx"), (b"", ""), (os.urandom(70000), "bulk")]:
            with self.subTest(size=len(message), aad=aad):
                r = run(["seal", "-pub", self.pub_file, "-aad", aad], message)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.endswith(b"\n"))
                self.assertEqual(r.stdout.count(b"\n"), 1)
                env = json.loads(r.stdout)
                self.assertEqual(list(env), ["ephemeralPub", "nonce", "ciphertext"])
                self.assertEqual(len(env["ephemeralPub"]), 44)
                self.assertEqual(len(env["nonce"]), 16)
                self.assertEqual(py_open(self.priv, env, aad.encode()), message)

    def test_tool_opens_a_release_record_from_python(self):
        record = {
            "releaseId": "rel-2",
            "sealed": py_seal(self.pub, b"in a record", b"rel"),
            "renewalId": "ren-1",
            "renewUntil": "2027-01-31T12:00:00.25-05:00",
            "signature": base64.b64encode(b"sig").decode(),
        }
        r = run(["open", "-priv", self.key_file, "-aad", "rel"], json.dumps(record).encode())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"in a record")

    def test_nonconforming_derivation_is_refused(self):
        env = py_seal(self.pub, b"swapped salt", b"", swap=True)
        r = run(["open", "-priv", self.key_file], json.dumps(env).encode())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"tolvin-sovereign: attest: cannot open envelope\n")

    def test_dev_key_files_load_with_openssl_as_a_matching_pair(self):
        r = run(["dev-keygen", "-out-dir", self.dir])
        self.assertEqual(r.returncode, 0, r.stderr)
        key_path = os.path.join(self.dir, "sample-dev.key")
        pub_path = os.path.join(self.dir, "sample-dev.pub")
        text = subprocess.run(["openssl", "pkey", "-in", key_path, "-noout", "-text"], capture_output=True)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn(b"ED25519 Private-Key", text.stdout)
        derived = subprocess.run(["openssl", "pkey", "-in", key_path, "-pubout"], capture_output=True)
        self.assertEqual(derived.returncode, 0, derived.stderr)
        with open(pub_path, "rb") as f:
            pub_pem = f.read()
        self.assertEqual(derived.stdout, pub_pem)
        pub_check = subprocess.run(["openssl", "pkey", "-pubin", "-in", pub_path, "-noout"], capture_output=True)
        self.assertEqual(pub_check.returncode, 0, pub_check.stderr)

        with open(key_path, "rb") as f:
            priv = serialization.load_pem_private_key(f.read(), password=None)
        pub = serialization.load_pem_public_key(pub_pem)
        self.assertIsInstance(priv, Ed25519PrivateKey)
        self.assertIsInstance(pub, Ed25519PublicKey)
        pub.verify(priv.sign(b"manifest"), b"manifest")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: interop_test.py PATH-TO-TOOL")
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=2)
