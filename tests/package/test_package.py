#!/usr/bin/env python3
"""The Debian package: built by scripts/package, unpacked into a temporary root, checked by the
desktop validators, and its program started from that root against the local service emulator."""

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
tree = None
fields = {}


def setUpModule():
    global tree
    subprocess.run([str(ROOT / "scripts" / "package")], check=True)
    [package] = (ROOT / "build-package").glob("qzmusic_*_amd64.deb")
    tree = Path(tempfile.mkdtemp(prefix="qzmusic-package-")).resolve()
    subprocess.run(["dpkg-deb", "-x", str(package), str(tree)], check=True)
    for field in ("Depends", "Recommends"):
        fields[field] = output("dpkg-deb", "-f", str(package), field).strip()


def tearDownModule():
    if tree:
        shutil.rmtree(tree)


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


class Package(unittest.TestCase):
    def test_installs_under_usr_with_the_modules_in_a_private_folder(self):
        self.assertTrue((tree / "usr/bin/qzmusic").is_file())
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
        issues = [line for line in report.splitlines()
                  if line.strip()[:2] in ("E:", "W:", "I:", "P:")]
        self.assertEqual((status, issues), (0, []), report)
        self.assertTrue((tree / "usr/share/metainfo/io.github.qzmusic.metainfo.xml").is_file())

    def test_depends_on_what_program_and_modules_link_and_on_the_runtime(self):
        depends = package_names(fields["Depends"])
        for elf in [tree / "usr/bin/qzmusic", *tree.glob("usr/lib/**/qzmusic/*.so")]:
            with self.subTest(elf.name):
                linked = linked_packages(elf)
                self.assertTrue(linked)
                self.assertLessEqual(linked, depends, fields["Depends"])
        self.assertLessEqual({"libqt6widgets6", "libcurl4", "gstreamer1.0-plugins-base",
                              "gstreamer1.0-plugins-good", "fonts-wqy-microhei"}, depends)

    def test_recommends_the_optional_runtime(self):
        self.assertEqual(package_names(fields["Recommends"]),
                         {"gstreamer1.0-libav", "qt6-translations-l10n"})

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
