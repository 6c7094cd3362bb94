#!/usr/bin/env python3
"""Counts the skipped tests of a run of the test command, in one line.

    python3 tools/count-skips.py FOLDER RESULT.xml...

Reads CTest's JUnit file (a skipped test has status="notrun" and its output
in system-out) and the XML files of the test programs run outside CTest
(--gtest_output=xml: a skipped test holds a <skipped> element whose message
is the reason). A skip whose reason holds the tests' words for a missing
sample file ("no sample photon file: ", tests/support/Testdata.h) was for
want of the sample files in FOLDER; every other skip is counted apart and
listed with its reason, since CTest's own list of skipped tests gives none.
"""
import re
import sys
import xml.etree.ElementTree as tree

NO_TEST_DATA = "no sample photon file: "
# GoogleTest prints a skip as "file:line: Skipped", the reason, then
# "[  SKIPPED ] Suite.Test"; CTest keeps that output in system-out.
GTEST_SKIP = re.compile(r":\d+: Skipped\n(.*?)\n\[  SKIPPED \]", re.DOTALL)


def skip_reason(case):
    """The reason of a skipped test case, or None when it ran."""
    skipped = case.find("skipped")
    if case.get("status") != "notrun" and case.get("result") != "skipped" and skipped is None:
        return None
    reason = case.findtext("system-out") or ""
    if skipped is not None:
        reason += (skipped.get("message") or "") + (skipped.text or "")
    return reason


def told_reason(reason):
    """The reason the test gave for its skip, in one line."""
    told = GTEST_SKIP.search(reason)
    if told:
        text = told.group(1)
    else:
        # A test program's own XML: the message is "file:line" and the reason.
        lines = [line for line in reason.splitlines() if line.strip()]
        text = lines[-1] if lines else ""
    text = " ".join(text.split())
    return text or "no reason given"


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: count-skips.py FOLDER RESULT.xml...")
    folder = argv[1]
    without_data = other = 0
    # The tests skipped for other reasons, by the reason they gave.
    others = {}
    for path in argv[2:]:
        for case in tree.parse(path).getroot().iter("testcase"):
            reason = skip_reason(case)
            if reason is None:
                continue
            if NO_TEST_DATA in reason:
                without_data += 1
            else:
                other += 1
                name = case.get("name") or ""
                suite = case.get("classname") or ""
                if suite and suite != name and not name.startswith(suite + "."):
                    name = suite + "." + name
                others.setdefault(told_reason(reason), []).append(name)
    for reason, names in others.items():
        print(f"{len(names)} skipped: {reason}")
        for name in names:
            print(f"  {name}")
    tests = "test" if without_data == 1 else "tests"
    listed = " (listed above)" if other else ""
    print(f"Skipped: {without_data} {tests} without the sample photon files in {folder}, "
          f"{other} for other reasons{listed}, in ctest and the display checks.")


if __name__ == "__main__":
    main(sys.argv)
