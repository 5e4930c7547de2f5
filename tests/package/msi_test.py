#!/usr/bin/env python3
"""The Windows installer under Wine, in a Wine prefix of its own made anew:
msiexec /i /qn installs every file of the install rules under Program
Files, writes the services' folder into HKLM and puts the folder on the
PATH; orvale.exe runs from a command prompt and carries boards from one
live system to another through a .kce from the installed folder;
msiexec /x takes the files, the folders, the value and the PATH entry
away.

  msi_test.py --msi build/packages/orvale-<version>-x86.msi
              --stage build/package-win32/msi-stage --prefix DIR

Ends with the line "package-msi: N passed, M failed"."""

import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from checks import Checks, Failure, expect, project_version, run  # noqa: E402
import story  # noqa: E402

FOLDER = 'C:\\Program Files\\Kestrune\\Orvale\\'
KEY = 'HKLM\\Software\\Kestrune\\Orvale'
VALUE = 'SelfRegisteredOvsPath'
ENVIRONMENT_KEY = 'HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment'


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH='win32', WINEDEBUG='-all',
                        WINEDLLOVERRIDES='mscoree,mshtml=', DISPLAY='')

    def run(self, args, cwd=None, expect_status=0):
        return run(['wine'] + list(args), expect_status=expect_status, cwd=cwd, env=self.env)

    def unix(self, windows_path):
        """Where a path on drive C: lies in the prefix."""
        rest = windows_path[len('C:\\'):].replace('\\', '/')
        return os.path.join(self.prefix, 'drive_c', rest)

    def value(self, key, name):
        """The data of a registry value, or None when there is none."""
        status, out, _ = self.run(['reg', 'query', key, '/v', name], expect_status=None)
        if status != 0:
            return None
        found = re.search(r'^\s+%s\s+REG_\w+\s+(.*?)\r?$' % re.escape(name), out, re.M | re.I)
        return found.group(1) if found else None

    def key_exists(self, key):
        status, _, _ = self.run(['reg', 'query', key], expect_status=None)
        return status == 0


def msi_table(msi, table):
    """The rows of a table of the installer's database, as dictionaries."""
    _, out, _ = run(['msiinfo', 'export', msi, table])
    lines = out.splitlines()
    columns = lines[0].split('\t')
    return [dict(zip(columns, line.split('\t'))) for line in lines[3:]]


def long_name(name):
    """The long name of a "short|long" directory or file name."""
    return name.split('|')[-1]


def staged_files(stage):
    found = set()
    for folder, _, names in os.walk(stage):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, '/'))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--msi', required=True)
    parser.add_argument('--stage', required=True,
                        help='the installed copy of the build that the installer was made from')
    parser.add_argument('--prefix', required=True, help='the Wine prefix to make anew')
    args = parser.parse_args()
    msi = os.path.abspath(args.msi)
    stage = os.path.abspath(args.stage)
    checks = Checks('package-msi')
    if not os.path.isfile(msi):
        print('FAILED: %s is not built' % msi)
        return checks.summary() or 1
    version = project_version()
    files = staged_files(stage)

    def contents():
        expect(os.path.basename(msi) == 'orvale-%s-x86.msi' % version,
               '%s does not carry the version %s' % (msi, version))
        properties = {row['Property']: row['Value'] for row in msi_table(msi, 'Property')}
        expect(properties.get('ProductVersion') == version,
               'ProductVersion is %r, not %s' % (properties.get('ProductVersion'), version))
        directories = {row['Directory']: row for row in msi_table(msi, 'Directory')}

        def path_of(directory):
            row = directories[directory]
            if directory == 'INSTALLDIR':
                return ''
            return path_of(row['Directory_Parent']) + long_name(row['DefaultDir']) + '/'
        components = {row['Component']: row['Directory_'] for row in msi_table(msi, 'Component')}
        carried = {path_of(components[row['Component_']]) + long_name(row['FileName'])
                   for row in msi_table(msi, 'File')}
        expect(carried == files, 'the installer carries %r more and %r less than the install '
               'rules' % (sorted(carried - files), sorted(files - carried)))
        with open(os.path.join(stage, 'ksGPIBpc.pce'), 'rb') as module:
            data = module.read()
        for text in ('%s.0' % version, 'KS-488.2'):
            expect(text.encode('utf-16-le') in data,
                   'the module\'s version resource does not carry %s' % text)
    checks.run('the installer carries the install rules\' files and the one version, which the '
               'module\'s version resource carries too', contents)

    shutil.rmtree(args.prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.abspath(args.prefix)), exist_ok=True)
    wine = Wine(os.path.abspath(args.prefix))
    try:
        run(['wineboot', '--init'], env=wine.env)
    except Failure as failure:
        print('FAILED: wineboot: %s' % failure)
        checks.failed += 1
        return checks.summary()

    def install():
        wine.run(['msiexec', '/i', msi, '/qn'])
        for name in sorted(files):
            installed = wine.unix(FOLDER + name.replace('/', '\\'))
            expect(os.path.isfile(installed), '%s is not installed' % name)
            with open(installed, 'rb') as got, open(os.path.join(stage, name), 'rb') as want:
                expect(got.read() == want.read(), '%s differs from the build\'s' % name)
    checks.run('msiexec /i /qn installs every file under %s' % FOLDER, install)

    def registry():
        folder = wine.value(KEY, VALUE)
        expect(folder == FOLDER + 'ovs\\', '%s %s is %r, not %r' % (KEY, VALUE, folder,
                                                                   FOLDER + 'ovs\\'))
    checks.run('the installer writes %s "%s" with the services\' folder' % (KEY, VALUE), registry)

    work = tempfile.mkdtemp(prefix='orvale-msi-')
    try:
        def prompt():
            path = wine.value(ENVIRONMENT_KEY, 'PATH') or ''
            expect(FOLDER in path.split(';'), 'PATH does not hold %s: %s' % (FOLDER, path))
            _, out, _ = wine.run(['cmd', '/c', 'orvale --version'], cwd=work)
            # orvale's version, and the provider's as it registers from
            # the installed folder.
            printed = ['orvale %s' % version,
                       'provider KS-488.2 %s (%sksGPIBpc.pce)' % (version, FOLDER)]
            expect([line.strip() for line in out.strip().splitlines()] == printed,
                   'orvale --version at a command prompt printed %r, not %r' % (out, printed))
        checks.run('orvale.exe runs from a command prompt (its folder is on the PATH) and '
                   'prints the version and the installed module', prompt)

        def round_trip():
            def orvale(*words, expect_status=0):
                _, out, err = wine.run([FOLDER + 'orvale.exe'] + list(words), cwd=work,
                                       expect_status=expect_status)
                return out + err
            story.export_and_import(orvale, work)
        checks.run('an export and an import through a .kce with the installed orvale.exe',
                   round_trip)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def uninstall():
        wine.run(['msiexec', '/x', msi, '/qn'])
        left = [name for name in sorted(files)
                if os.path.lexists(wine.unix(FOLDER + name.replace('/', '\\')))]
        expect(not left, 'msiexec /x left %r' % left)
        expect(not os.path.lexists(wine.unix('C:\\Program Files\\Kestrune')),
               'msiexec /x left the folder Program Files\\Kestrune')
        expect(wine.value(KEY, VALUE) is None, 'msiexec /x left %s %s' % (KEY, VALUE))
        path = wine.value(ENVIRONMENT_KEY, 'PATH') or ''
        expect(FOLDER not in path.split(';'), 'msiexec /x left %s on the PATH' % FOLDER)
    checks.run('msiexec /x removes the files, the folders, the HKLM value and the PATH entry',
               uninstall)
    run(['wineserver', '-k'], env=wine.env, expect_status=None)
    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
