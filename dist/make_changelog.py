#!/usr/bin/env python3
"""Writes the package's changelog (Debian's format, gzipped) from the AppStream metainfo's
release notes, so that the notes of a release are written once.

  make_changelog.py METAINFO MAINTAINER OUT.gz
"""

import email.utils
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ET
from datetime import datetime, timezone


def entries(metainfo, maintainer):
    for release in ET.parse(metainfo).findall("releases/release"):
        version = release.get("version")
        day = datetime.strptime(release.get("date"), "%Y-%m-%d").replace(tzinfo=timezone.utc)
        notes = release.find("description")
        paragraphs = [" ".join("".join(p.itertext()).split()) for p in notes] if notes is not None else []
        lines = [f"ropeshot ({version}) unstable; urgency=medium", ""]
        for text in paragraphs or [f"Release {version}."]:
            lines += textwrap.wrap(text, 76, initial_indent="  * ", subsequent_indent="    ")
        lines += ["", f" -- {maintainer}  {email.utils.format_datetime(day)}", ""]
        yield "\n".join(lines)


def main():
    metainfo, maintainer, out = sys.argv[1:4]
    text = "\n".join(entries(metainfo, maintainer))
    # No name and no time in the gzip header: the same notes give the same file.
    with open(out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as f:
        f.write(text.encode())


if __name__ == "__main__":
    main()
