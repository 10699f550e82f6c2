"""What dpkg knows of this machine: which installed package holds a file,
and what installing a list of packages brings with it."""

import os
import re
import subprocess


def owning_package(path):
    """The installed package that holds a file, found by dpkg -S; None when
    no package holds it."""
    real = os.path.realpath(path)
    candidates = {path, real}
    for each in list(candidates):  # merged /usr: dpkg may know either spelling
        candidates.add(each[4:] if each.startswith("/usr/") else "/usr" + each)
    for each in sorted(candidates):
        found = subprocess.run(["dpkg", "-S", each], capture_output=True, text=True)
        if found.returncode == 0:
            # "pkg:arch, other:arch: /path": the first holder.
            return found.stdout.split(":", 1)[0].split(",")[0].strip()
    return None


def _clauses(field):
    """A Depends field as its clauses, each the list of its alternatives."""
    clauses = []
    for clause in field.split(","):
        alternatives = [re.split(r"[\s(:]", a.strip(), maxsplit=1)[0] for a in clause.split("|")]
        if alternatives[0]:
            clauses.append(alternatives)
    return clauses


def installed():
    """Each installed package: (its Depends and Pre-Depends as clauses, the
    names it provides, whether it is Essential)."""
    listing = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package}\t${db:Status-Abbrev}\t${Depends}, ${Pre-Depends}"
         "\t${Provides}\t${Essential}\n"],
        check=True, capture_output=True, text=True).stdout
    packages = {}
    for line in listing.splitlines():
        name, status, depends, provides, essential = line.split("\t")
        if status.startswith("ii"):
            packages[name] = (_clauses(depends), [c[0] for c in _clauses(provides)], essential == "yes")
    return packages


def brought_by(names):
    """The installed packages that installing `names` brings: the names and
    what they depend on, Depends and Pre-Depends followed (never Recommends,
    which an installation without recommendations leaves out; of a choice
    "a | b", the first alternative this machine has), with every Essential
    package, which every Debian system has."""
    packages = installed()
    holders = {name: {name} for name in packages}
    for name, (_, provides, _) in packages.items():
        for virtual in provides:
            holders.setdefault(virtual, set()).add(name)
    reached = set()
    pending = [{n} & packages.keys() for n in names]
    pending += [{name} for name, (_, _, essential) in packages.items() if essential]
    while pending:
        for each in pending.pop() - reached:
            reached.add(each)
            for clause in packages[each][0]:
                chosen = next((holders[a] for a in clause if a in holders), set())
                pending.append(chosen)
    return reached
