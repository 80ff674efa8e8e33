#!/usr/bin/env python3
"""The Debian package: built twice by scripts/package (dpkg-buildpackage), in two folders, and
checked as Debian checks packages (lintian, hardening-check), for reproducibility, by the desktop
validators, and by starting its unpacked program against the local service emulator."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from desktop import Session  # noqa: E402
from test_qzmusic import LIST_REQUEST, QQ_BOX  # noqa: E402

MODULES = {"libqz_http.so", "libqz_media.so"}
# Copies whose size only the running program knows, into buffers whose size it cannot see:
# _FORTIFY_SOURCE has nothing to check there, and lintian ignores them for the same reason.
UNCHECKABLE_COPIES = {"memcpy", "memmove", "memset"}
builds = []  # the package folders: build-package/ and a second one elsewhere
tree = None
fields = {}


def build(folder, **environment):
    subprocess.run([str(ROOT / "scripts" / "package"), str(folder)], check=True,
                   env=dict(os.environ, **environment))
    return Path(folder)


def setUpModule():
    global tree
    # The first build runs the build's own tests, as a Debian build does; the second, in a
    # folder of another name and depth, leaves them out: neither may change what is shipped.
    builds.append(build(ROOT / "build-package"))
    elsewhere = Path(tempfile.mkdtemp(prefix="qzmusic-second-build-")).resolve()
    builds.append(build(elsewhere / "in" / "another" / "place", DEB_BUILD_OPTIONS="nocheck"))
    tree = Path(tempfile.mkdtemp(prefix="qzmusic-package-")).resolve()
    subprocess.run(["dpkg-deb", "-x", str(program_package()), str(tree)], check=True)
    for field in ("Depends", "Recommends"):
        fields[field] = output("dpkg-deb", "-f", str(program_package()), field).strip()


def tearDownModule():
    if tree:
        shutil.rmtree(tree)
    if len(builds) > 1:
        shutil.rmtree(builds[1].parents[2])


def program_package(folder=None):
    [package] = (folder or builds[0]).glob("qzmusic_*_amd64.deb")
    return package


def debug_package(folder=None):
    [package] = (folder or builds[0]).glob("qzmusic-dbgsym_*_amd64.deb")
    return package


def elf_files():
    return [tree / "usr/bin/qzmusic", *sorted(tree.glob("usr/lib/**/qzmusic/*.so"))]


def package_names(field):
    """The package names of a relation field, versions and alternatives aside."""
    return {part.split()[0] for part in field.replace("|", ",").split(",") if part.strip()}


def output(*command):
    return subprocess.run(list(command), check=True, capture_output=True, text=True).stdout


def linked_packages(elf):
    """The installed packages that hold the libraries an ELF file links."""
    multiarch = output("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
    packages = set()
    for library in re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                              output("readelf", "-d", str(elf))):
        for line in output("dpkg", "-S", "*/%s/%s" % (multiarch, library)).splitlines():
            packages |= {owner.split(":")[0] for owner in line.split(": ")[0].split(", ")}
    return packages


def run(*command):
    result = subprocess.run(list(command), capture_output=True, text=True)
    return result.returncode, (result.stdout + result.stderr).strip()


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def hardening_failures(report):
    """The failed lines of `hardening-check --verbose`, less a fortify "no" whose unprotected
    calls are all copies that cannot be checked."""
    failures = []
    lines = report.splitlines()
    for number, line in enumerate(lines):
        if not re.match(r"^ \S.*: no\b", line) or line.endswith("(ignored)"):
            continue
        if line.startswith(" Fortify Source functions:"):
            listed = []
            for detail in lines[number + 1:]:
                if not detail.startswith("\t"):
                    break
                listed.append(detail.strip())
            unprotected = {item.split(": ", 1)[1] for item in listed
                           if item.startswith("unprotected:")}
            if unprotected <= UNCHECKABLE_COPIES:
                continue
        failures.append(line.strip())
    return failures


class Package(unittest.TestCase):
    def test_lintian_reports_no_error_and_no_warning(self):
        [changes] = builds[0].glob("qzmusic_*_amd64.changes")
        status, report = run("lintian", "--fail-on", "error,warning", "--display-info",
                             str(changes))
        tags = [line for line in report.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((status, tags), (0, []), report)

    def test_hardening_check_passes_on_the_program_and_both_modules(self):
        # The start files of Debian 12 and 13 (crti.o, Scrt1.o) carry no control-flow protection
        # note, so the linker marks no program with it, however its own code was built. Debian
        # 13's hardening-check adds a Branch Protection line that looks for arm64's marking (BTI
        # and PAC) on every architecture, so no amd64 file can say yes there.
        skipped = ["--nocfprotection"]
        if "--nobranchprotection" in run("hardening-check", "--help")[1]:
            skipped.append("--nobranchprotection")
        for elf in elf_files():
            with self.subTest(elf.name):
                _, report = run("hardening-check", "--verbose", *skipped, str(elf))
                self.assertIn(" Stack protected: yes", report)
                self.assertIn(" Immediate binding: yes", report)
                self.assertEqual(hardening_failures(report), [], report)
        _, report = run("hardening-check", str(tree / "usr/bin/qzmusic"))
        self.assertIn(" Position Independent Executable: yes", report)
        self.assertIn(" Fortify Source functions: yes", report)

    def test_two_folders_give_the_same_packages_and_no_folder_is_shipped(self):
        for package in (program_package, debug_package):
            with self.subTest(package.__name__):
                self.assertEqual(sha256(package(builds[0])), sha256(package(builds[1])))
        for elf in elf_files():
            content = elf.read_bytes()
            for folder in builds:
                self.assertNotIn(str(folder).encode(), content, elf)

    def test_debug_symbols_of_every_elf_file_are_kept(self):
        debug = Path(tempfile.mkdtemp(prefix="qzmusic-dbgsym-"))
        self.addCleanup(shutil.rmtree, debug)
        subprocess.run(["dpkg-deb", "-x", str(debug_package()), str(debug)], check=True)
        for elf in elf_files():
            with self.subTest(elf.name):
                build_id = re.search(r"Build ID: ([0-9a-f]+)", output("readelf", "-n", str(elf)))
                symbols = debug / "usr/lib/debug/.build-id" / build_id[1][:2] / (
                    build_id[1][2:] + ".debug")
                self.assertTrue(symbols.is_file(), symbols)
                self.assertNotIn(".debug_info", output("readelf", "-S", "-W", str(elf)))

    def test_installs_under_usr_with_the_modules_in_a_private_folder(self):
        self.assertTrue((tree / "usr/bin/qzmusic").is_file())
        self.assertTrue((tree / "usr/share/man/man1/qzmusic.1.gz").is_file())
        self.assertEqual({module.name for module in tree.glob("usr/lib/**/qzmusic/*")}, MODULES)
        icons = {path.relative_to(tree / "usr/share/icons/hicolor").as_posix()
                 for path in tree.glob("usr/share/icons/hicolor/*/apps/qzmusic.*")}
        self.assertEqual(icons, {"16x16/apps/qzmusic.png", "32x32/apps/qzmusic.png",
                                 "48x48/apps/qzmusic.png", "64x64/apps/qzmusic.png",
                                 "scalable/apps/qzmusic.svg"})
        copyright_file = (tree / "usr/share/doc/qzmusic/copyright").read_text()
        self.assertIn("License: GPL-3.0-or-later", copyright_file)
        self.assertIn("/usr/share/common-licenses/GPL-3", copyright_file)

    def test_desktop_entry_is_valid(self):
        # Silent even on hints when the entry is clean.
        self.assertEqual(
            run("desktop-file-validate", str(tree / "usr/share/applications/qzmusic.desktop")),
            (0, ""))

    def test_metainfo_tree_is_valid_even_pedantically(self):
        status, report = run("appstreamcli", "validate-tree", "--pedantic", "--no-net", str(tree))
        found = [line.strip() for line in report.splitlines()
                 if line.strip()[:2] in ("E:", "W:", "I:", "P:")]
        # AppStream 1.0 (Debian 13) asks for a homepage and a developer, which this project does
        # not have; none is made up to quiet it (debian/qzmusic.lintian-overrides says the same
        # to lintian, which runs this validator). Anything else it finds fails.
        homepage = "W: io.github.qzmusic:~: url-homepage-missing"
        missing = {homepage, "I: io.github.qzmusic:~: developer-info-missing"}
        self.assertEqual([line for line in found if line not in missing], [], report)
        # It fails on warnings, and on nothing else.
        self.assertEqual(status, 3 if homepage in found else 0, report)
        self.assertTrue((tree / "usr/share/metainfo/io.github.qzmusic.metainfo.xml").is_file())

    def test_depends_on_what_program_and_modules_link_and_on_the_runtime(self):
        depends = package_names(fields["Depends"])
        for elf in elf_files():
            with self.subTest(elf.name):
                linked = linked_packages(elf)
                self.assertTrue(linked)
                self.assertLessEqual(linked, depends, fields["Depends"])
        # What no file links but the program needs at run time: its GStreamer elements (ugly's
        # ASF demuxer and libav's decoders for a list's WMA and M4A rows) and the font of its
        # texts. Library package names differ between releases (libcurl4 became libcurl4t64 on
        # Debian 13), so the libraries are judged above, by what the files link.
        self.assertLessEqual({"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                              "gstreamer1.0-plugins-ugly", "gstreamer1.0-libav",
                              "fonts-wqy-microhei"}, depends)

    def test_recommends_the_optional_runtime(self):
        self.assertEqual(package_names(fields["Recommends"]), {"qt6-translations-l10n"})

    def test_unpacked_program_fetches_through_its_own_modules(self):
        session = Session(str(tree / "usr/bin/qzmusic"))
        self.addCleanup(session.close)
        app = session.app
        app.focus(app.window)
        app.click(*QQ_BOX)
        app.keys("ctrl+a")
        app.type("10001")
        app.keys("Return")
        session.emulator.wait_for_request(LIST_REQUEST % b"10001")

        maps = Path("/proc/%d/maps" % app.process.pid).read_text().splitlines()
        loaded = {line.split()[-1] for line in maps if "/libqz_" in line}
        self.assertIn("libqz_http.so", {Path(path).name for path in loaded})
        for path in loaded:
            self.assertTrue(Path(path).is_relative_to(tree), path)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
