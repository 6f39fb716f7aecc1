"""The tally of a script-driven suite: one line per check, then the "N passed, N failed"
line that scripts/test adds to its own counts."""


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("PASS  " + name, flush=True)
        else:
            self.failed += 1
            # Any value explains a failure, an exit code of 0 included.
            shown = "" if detail is None or detail == "" else "  —  " + str(detail)
            print("FAIL  " + name + shown, flush=True)
        return ok

    def summary(self):
        return "%d passed, %d failed" % (self.passed, self.failed)
