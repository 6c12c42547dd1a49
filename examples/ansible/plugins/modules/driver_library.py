#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# A KORVEN driver library of the printers named, written by drvset on the managed host.
# Check mode and --diff come from drvset's dry run, which writes nothing.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: driver_library
short_description: Install a KORVEN printer-driver library with drvset
description:
  - Runs drvset unattended (as a batch job, without a terminal) to write the driver
    library I(library) in I(destination_path) holding the printers named in I(printers),
    from the control file and the source library in I(source_path).
  - A library that already holds byte for byte what drvset would write is left as it is
    (drvset's C(DRVSET_IF_CHANGED=1)), so a second run reports C(ok) and writes nothing.
  - Check mode runs drvset's dry run (C(DRVSET_DRY_RUN=1)), which writes nothing, and
    reports what it plans. With C(--diff) the dry run comes before the run too, and the
    diff is the library's printers before and after, one C(vendor<TAB>printer) line each,
    as I(printers) names them.
  - C(changed) follows drvset's exit codes, 32 (a library was written) and, in check mode,
    40 (a run would write it); 0 is C(ok); any other code fails with drvset's message.
  - In check mode on a host where drvset is not installed yet, the library would be
    written, so the result is C(changed).
version_added: "1.0.0"
author:
  - drvset maintainers (@drvset)
options:
  control_file:
    description:
      - The control file (default extension C(.CTL)), in I(source_path) or a member of
        the source library.
    type: str
    required: true
  source_library:
    description:
      - The source library's name (default extension C(.SLB)), without its path.
    type: str
    required: true
  library:
    description:
      - The name of the library written (default extension C(.ZRL)), without its path.
    type: str
    required: true
  source_path:
    description:
      - The directory of the control file and the source library's volumes. A trailing
        C(/) is added when it has none.
    type: path
    required: true
  destination_path:
    description:
      - The directory of the library written. A trailing C(/) is added when it has none.
    type: path
    required: true
  printers:
    description:
      - The printers the library holds, as drvset's pick lists show them. The library
        written holds these and no others.
    type: list
    elements: dict
    required: true
    suboptions:
      vendor:
        description: The vendor's name.
        type: str
        required: true
      printer:
        description: The printer's name.
        type: str
        required: true
  program:
    description: The drvset program on the host.
    type: path
    default: /usr/bin/drvset
  flib:
    description:
      - The flib program on the host, which reads the installed library's printers where
        drvset's plan does not give them.
    type: path
    default: /usr/bin/flib
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
notes:
  - Check mode plans with the control file and the source library already on the host.
  - drvset writes nothing for an empty selection, so I(printers) must name at least one.
  - drvset(1) (Batch runs, Exit codes, Environment) says what drvset does with the
    settings this module gives it.
"""

EXAMPLES = r"""
- name: Install the KORVEN driver library
  drvset.korven.driver_library:
    control_file: PRN.CTL
    source_library: PRN
    library: KORVEN.ZRL
    source_path: /srv/korven/src/
    destination_path: /srv/korven/
    printers:
      - vendor: Brightline
        printer: Brightline Laser 300
      - vendor: Tessel
        printer: Tessel T-100
  register: korven

- name: Show what drvset said
  ansible.builtin.debug:
    msg: "{{ korven.outcome }} ({{ korven.library }})"
"""

RETURN = r"""
outcome:
  description: drvset's outcome line (the last line of its log), without its C(drvset) prefix.
  returned: when drvset ran
  type: str
  sample: "library written: /srv/korven/KORVEN.ZRL (2 printers, 5 files, 11.4 KB)"
library:
  description: The library's path on the host, as drvset names it.
  returned: always
  type: str
  sample: /srv/korven/KORVEN.ZRL
exit_code:
  description:
    - drvset's exit code (of the dry run in check mode). Not C(rc), which Ansible reads
      as a failure when it is not 0.
  returned: when drvset ran
  type: int
  sample: 32
printers:
  description: The printers the library holds after the run (would hold, in check mode).
  returned: when drvset's plan was made
  type: list
  elements: str
  sample: ["Brightline\tBrightline Laser 300", "Tessel\tTessel T-100"]
added:
  description:
    - The printers the run adds to the installed library (would add, in check mode); all
      of them where no library is installed.
  returned: when drvset's plan was made and it could read the installed library's printers
  type: list
  elements: str
  sample: ["Quillmark\tQuillmark QM-9"]
removed:
  description:
    - The printers of the installed library that the run leaves out.
    - A printer no longer in the catalogue is named as the library holds it.
  returned: when drvset's plan was made and it could read the installed library's printers
  type: list
  elements: str
  sample: []
plan:
  description: drvset's dry-run plan, as it printed it.
  returned: when drvset's plan was made
  type: str
stdout:
  description: What drvset printed on standard output (the last run).
  returned: when drvset ran
  type: str
stderr:
  description: drvset's log on standard error (the last run).
  returned: when drvset ran
  type: str
"""

import os
import re

from ansible.module_utils.basic import AnsibleModule

WRITTEN = 32
WOULD_WRITE = 40
UP_TO_DATE = 0


def parse_plan(text):
    """Reads drvset's dry-run plan: each "Title: value" line at the left starts a section
    and the indented lines after it are its entries, tab-separated fields (vendor, printer,
    driver file; a record of the installed library that the catalogue no longer has, no
    vendor). Returns the library's path, the printers of the new library, and those the run
    adds and removes; None for a section the plan does not have ("Printers removed" and
    "Printers added" are missing where drvset cannot read the installed library's
    printers)."""
    sections = {}
    title = None
    for line in text.splitlines():
        if line.startswith("  ") and title is not None:
            sections[title]["entries"].append(line[2:].split("\t"))
        elif ":" in line:
            title, value = line.split(":", 1)
            sections[title] = {"value": value.strip(), "entries": []}
        else:
            title = None

    def printers(name):
        if name not in sections:
            return None
        return [entry for entry in sections[name]["entries"] if len(entry) >= 2]

    library = sections.get("Library", {}).get("value")
    return (library, printers("Printers"), printers("Printers added"),
            printers("Printers removed"))


def printer_line(fields):
    """A printer as the diff and the results name it: "vendor<TAB>printer", the lines of a
    DRVSET_SELECT file; a record of the library that no printer of the catalogue stands
    for (no vendor) by the name the library holds."""
    vendor, printer = fields[0], fields[1]
    if not vendor:
        return printer + " (not in the catalogue)"
    return vendor + "\t" + printer


def printer_text(lines):
    return "".join(line + "\n" for line in sorted(lines, key=str.casefold))


def outcome_line(stderr):
    for line in reversed(stderr.splitlines()):
        if line.startswith("drvset: "):
            return line[len("drvset: "):]
    return ""


def drvset_message(rc, stderr):
    """drvset's reason in a few lines: the last lines of its log, in order, which hold the
    window that ended the run and drvset's own lines (the outcome last)."""
    log = [line.strip() for line in stderr.splitlines() if line.strip()]
    return "drvset ended with exit code %d: %s" % (rc, "; ".join(log[-8:]))


def written_library(outcome):
    """The library's path as drvset's outcome line names it, or None."""
    m = re.match(r"library written: (.*?) \(\d+ printers?, ", outcome)
    if m:
        return m.group(1)
    if outcome.startswith("already up to date: "):
        return outcome[len("already up to date: "):]
    return None


def library_name(name):
    """The name drvset gives the library: upper case, .ZRL where it has no point."""
    name = name.upper()
    return name if "." in name else name + ".ZRL"


def with_separator(path):
    return path if path.endswith("/") else path + "/"


def installed_printers(module, flib, library):
    """The printers of the installed library by the names its control document holds,
    from flib printers; None where flib cannot say (not installed, or no such library)."""
    if not os.path.exists(library) or not os.access(flib, os.X_OK):
        return None
    rc, out, dummy = module.run_command([flib, "printers", library])
    if rc != 0:
        return None
    return [line.split("\t")[0] + " (as the library names it)"
            for line in out.splitlines() if line]


def add_plan(module, result, library):
    """The dry run's plan into the result: the printers after the run, those added and
    removed where the plan names them, and the diff."""
    planned, printers, added, removed = parse_plan(result["stdout"])
    printers = [printer_line(f) for f in printers or []]
    if added is None:
        # drvset could not read the installed library's printers: flib may still, by the
        # names the library holds them under (so no line matches an "after" one).
        before = installed_printers(module, module.params["flib"], library)
        if before is None and os.path.exists(library):
            before = ["(the installed library's printers cannot be read)"]
    else:
        added = [printer_line(f) for f in added]
        removed = [printer_line(f) for f in removed]
        before = [line for line in printers if line not in added] + removed
        result.update(added=added, removed=removed)
    result.update(plan=result["stdout"], printers=printers, library=planned or library)
    if module._diff:
        result["diff"] = dict(before=printer_text(before or []), after=printer_text(printers),
                              before_header=result["library"], after_header=result["library"])


def main():
    module = AnsibleModule(
        argument_spec=dict(
            control_file=dict(type="str", required=True),
            source_library=dict(type="str", required=True),
            library=dict(type="str", required=True),
            source_path=dict(type="path", required=True),
            destination_path=dict(type="path", required=True),
            printers=dict(
                type="list",
                elements="dict",
                required=True,
                options=dict(
                    vendor=dict(type="str", required=True),
                    printer=dict(type="str", required=True),
                ),
            ),
            program=dict(type="path", default="/usr/bin/drvset"),
            flib=dict(type="path", default="/usr/bin/flib"),
        ),
        supports_check_mode=True,
    )
    p = module.params
    if not p["printers"]:
        module.fail_json(msg="printers names no printer: drvset would install nothing")
    for printer in p["printers"]:
        for key in ("vendor", "printer"):
            if "\t" in printer[key] or "\n" in printer[key] or not printer[key].strip():
                module.fail_json(msg="a printer's %s is empty or holds a tab or line end: %r"
                                 % (key, printer[key]))
    source_path = with_separator(p["source_path"])
    destination_path = with_separator(p["destination_path"])
    library = destination_path + library_name(p["library"])
    wanted = [printer["vendor"] + "\t" + printer["printer"] for printer in p["printers"]]
    result = dict(changed=False, library=library)

    if not os.access(p["program"], os.X_OK):
        if not module.check_mode:
            module.fail_json(msg="drvset is not installed at %s" % p["program"], **result)
        # Nothing to plan with: the run that installs drvset writes the library.
        before = installed_printers(module, p["flib"], library)
        result.update(changed=True, printers=wanted, added=wanted, removed=[],
                      outcome="drvset is not installed yet: a run would write the library")
        if module._diff:
            result["diff"] = dict(before=printer_text(before or []), after=printer_text(wanted),
                                  before_header=library, after_header=library)
        module.exit_json(**result)

    # setsid takes away any controlling terminal, so drvset runs as a batch job even when
    # the play is started from one. The printers are named in a file of the module's own
    # (removed with its temporary directory), so that the plan is of the selection asked
    # for, not of the one last installed; not on standard input, which drvset does not
    # read at all when it stops first (the source library not there), so that writing
    # them could fail on a closed pipe.
    argv = ["setsid", "--wait", p["program"], p["control_file"], p["source_library"],
            p["library"], source_path, destination_path]
    selection = os.path.join(module.tmpdir, "printers.txt")
    with open(selection, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in wanted))
    environment = dict(DRVSET_SELECT=selection, DRVSET_IF_CHANGED="1", LC_ALL="C.UTF-8")
    # Nor a terminal on drvset's standard input, whatever the module was started with (its
    # arguments are read by now).
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)

    def drvset(dry_run):
        environment["DRVSET_DRY_RUN"] = "1" if dry_run else "0"
        rc, out, err = module.run_command(argv, environ_update=environment)
        result.update(exit_code=rc, stdout=out, stderr=err, outcome=outcome_line(err))
        return rc

    # The plan: in check mode the whole answer; otherwise made only for --diff, as the run
    # itself then weighs the installed library (and a library already right costs it a
    # compare and no write).
    if module.check_mode or module._diff:
        rc = drvset(dry_run=True)
        if rc in (UP_TO_DATE, WOULD_WRITE):
            add_plan(module, result, library)
        elif module.check_mode:
            module.fail_json(msg=drvset_message(rc, result["stderr"]), **result)
        if module.check_mode:
            result["changed"] = rc == WOULD_WRITE
            module.exit_json(**result)

    rc = drvset(dry_run=False)
    if rc not in (WRITTEN, UP_TO_DATE):
        module.fail_json(msg=drvset_message(rc, result["stderr"]), **result)
    result["changed"] = rc == WRITTEN
    result["library"] = written_library(result["outcome"]) or result["library"]
    if not result["changed"] and "diff" in result:
        result["diff"]["after"] = result["diff"]["before"]
    module.exit_json(**result)


if __name__ == "__main__":
    main()
