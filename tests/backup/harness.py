"""Runs pos-harness commands on a temporary HOME for the backup tests."""
import json
import os
import subprocess
import tempfile


class Store:
    def __init__(self, harness, machine_id="machine-under-test"):
        self.harness = harness
        self.home = tempfile.TemporaryDirectory(prefix="backup-test-")
        self.env = dict(os.environ, HOME=self.home.name, HARLUN_MACHINE_ID=machine_id,
                        TZ="Asia/Shanghai")
        self.env.pop("USERPROFILE", None)

    @property
    def data_dir(self):
        return os.path.join(self.home.name, ".harlun-pos")

    @property
    def backups_dir(self):
        return os.path.join(self.data_dir, "backups")

    def call(self, name, args=None, machine_id=None):
        env = dict(self.env)
        if machine_id is not None:
            env["HARLUN_MACHINE_ID"] = machine_id
        run = subprocess.run([self.harness, "call", name, json.dumps(args or {})], env=env,
                             capture_output=True, text=True, check=True)
        # The program's diagnostic lines of the last call.
        self.last_stderr = run.stderr
        return json.loads(run.stdout.strip().splitlines()[-1])

    def ok(self, name, args=None, **kw):
        answer = self.call(name, args, **kw)
        assert "ok" in answer, f"{name}: {answer}"
        return answer["ok"]

    def err(self, name, args=None, **kw):
        answer = self.call(name, args, **kw)
        assert "err" in answer, f"{name}: {answer}"
        return answer["err"]

    def close(self):
        self.home.cleanup()
