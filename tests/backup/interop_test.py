"""The sealed container is what an independent AES-GCM/HKDF implementation reads and writes:
a backup made by the program opens in Python with the constants of the shared header, and a
database sealed in Python verifies in the program. Usage: interop_test.py HARNESS HEADER"""
import os
import re
import sqlite3
import struct
import sys
import tempfile

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

from harness import Store


def constants(header):
    text = open(header, encoding="utf-8").read()
    salt = re.search(r'kSealSalt\[\] = "([^"]*)"', text).group(1)
    info = re.search(r'kSealInfo\[\] = "([^"]*)"', text).group(1)
    assert len(salt) == 20 and len(info) == 15
    return salt.encode(), info.encode()


def key_for(machine_id, salt, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=info).derive(
        machine_id.encode())


def open_container(data, key):
    assert struct.unpack("<I", data[:4])[0] == 1
    return AESGCM(key).decrypt(data[4:16], data[16:], None)


def seal(plain, key):
    nonce = os.urandom(12)
    return struct.pack("<I", 1) + nonce + AESGCM(key).encrypt(nonce, plain, None)


def main(harness, header):
    salt, info = constants(header)
    store = Store(harness, machine_id="interop-machine")
    try:
        made = store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        data = open(made["path"], "rb").read()
        plain = open_container(data, key_for("interop-machine", salt, info))
        assert len(data) == len(plain) + 32
        assert plain.startswith(b"SQLite format 3\x00")
        with tempfile.NamedTemporaryFile(suffix=".db") as f:
            f.write(plain)
            f.flush()
            db = sqlite3.connect(f.name)
            row = db.execute("SELECT value FROM backup_metadata "
                             "WHERE key = 'machine_fingerprint'").fetchone()
            assert row == ("interop-machine",), row
            tables = db.execute("SELECT count(*) FROM sqlite_master WHERE type='table'")
            assert tables.fetchone()[0] >= 10
            db.close()

        # Sealed in Python from the same database: the program verifies it as its own.
        mine = os.path.join(store.backups_dir, "harlunai_backup_20250101_090000_manual.bak")
        with open(mine, "wb") as f:
            f.write(seal(plain, key_for("interop-machine", salt, info)))
        report = store.ok("verify_backup", {"backupPath": mine})
        assert report.startswith("备份验证通过 ✓\n包含 "), report

        # Another computer can neither open it nor the program's own backup.
        for path in (mine, made["path"]):
            assert store.err("verify_backup", {"backupPath": path},
                             machine_id="another-machine") == \
                "备份无法在本机解密，可能属于其他电脑或文件已损坏"
        # A single changed byte after the version field breaks the tag.
        broken = bytearray(open(mine, "rb").read())
        broken[20] ^= 1
        open(mine, "wb").write(bytes(broken))
        assert store.err("verify_backup", {"backupPath": mine}) == \
            "备份无法在本机解密，可能属于其他电脑或文件已损坏"
    finally:
        store.close()
    print("interop ok")


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(__file__))
    main(sys.argv[1], sys.argv[2])
