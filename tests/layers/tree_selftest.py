"""The self-test of a check over a source tree: a small tree written to a temporary folder,
the check's findings on it against the expected ones."""
import tempfile
from pathlib import Path


def run(files, check, want):
    """Writes `files` (path under src -> text), returns 0 when check(src) gives `want`."""
    with tempfile.TemporaryDirectory() as tmp:
        src = Path(tmp) / "src"
        for rel, text in files.items():
            (src / rel).parent.mkdir(parents=True, exist_ok=True)
            (src / rel).write_text(text)
        got = check(src)
    if got != want:
        print(f"self-test: got {got}, want {want}")
        return 1
    print("self-test passed")
    return 0
