#!/usr/bin/env python3
"""Lists the failed and skipped tests of one CTest run from Google Test's result files.

Usage: test-outcomes.py PHASE RESULTS_DIR CTEST_LOG
Prints one line per failed or skipped test ("  PHASE: failed: Suite.Name") for the outcomes file and
a count line on standard error. A test process that failed without a failed test in its results
file (it crashed, ran out of time or a sanitizer reported at exit) is listed by its CTest name and
CTest's reason.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

phase, results, log = sys.argv[1:4]
lines = []
passed = failed = skipped = processes = 0
failing_files = set()
for name in sorted(os.listdir(results)) if os.path.isdir(results) else []:
    if not name.endswith(".xml"):
        continue
    try:
        root = ET.parse(os.path.join(results, name)).getroot()
    except ET.ParseError:
        continue
    for case in root.iter("testcase"):
        if case.get("status") != "run":
            continue
        full = f"{case.get('classname')}.{case.get('name')}"
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
            failing_files.add(name)
            lines.append(f"  {phase}: failed: {full}")
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
            lines.append(f"  {phase}: skipped: {full}")
        else:
            passed += 1

# CTest's summary lists failed entries as "  123 - dsp_tests/3 (SEGFAULT)".
with open(log, errors="replace") as f:
    text = f.read()
summary = re.search(r"^The following tests FAILED:\n(.*?)^Errors while running CTest", text, re.S | re.M)
for entry in re.findall(r"^\s+\d+ - (\S+) \((.*)\)$", summary.group(1), re.M) if summary else []:
    test, reason = entry
    result_file = test.replace("/", "-") + ".xml"
    if not os.path.exists(os.path.join(results, result_file)):
        processes += 1
        lines.append(f"  {phase}: failed: {test} ({reason}; it left no results, so the tests after the last one it finished did not run)")
    elif result_file not in failing_files:
        # Every test passed, yet the process failed: a sanitizer's report or a fault at exit.
        processes += 1
        lines.append(f"  {phase}: failed: {test} ({reason} after its tests passed: see its output for a sanitizer report)")
for test in re.findall(r"Test +#\d+: (\S+) \.*\*\*\*Skipped", text):
    skipped += 1
    lines.append(f"  {phase}: skipped: {test}")

if lines:
    print("\n".join(lines))
print(f"== {phase}: {passed + failed + skipped} Google tests: {passed} passed, {failed} failed, {skipped} skipped;"
      f" {processes} test processes failed outside a test ==", file=sys.stderr)
