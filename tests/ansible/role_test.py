#!/usr/bin/env python3
"""Runs the role kestrune.gpib.orvale (the collection installed from its
tarball) with orvale's Debian package from build/packages/.

The checks:
  - the role refuses a play that names no .deb (always run);
  - with a package (and as root): check mode reports the install and
    installs nothing; a run installs the package and the installed orvale
    runs; a second run changes nothing; no run leaves its temporary folder.
The install checks run ansible-playbook (local connection) in a throwaway
root, as the package's own test does: an overlay of this machine's root in
a private mount namespace, entered with chroot, with any orvale of this
machine purged there first. Everything the role installs lands in memory
and goes when the test ends; this machine is never changed. Without a
package in build/packages/ (the package stage of scripts/test makes it) or
when not run as root, those checks are skipped, each with the reason.
Prints one line per check and ends with "ansible: N passed, M failed,
K skipped"; exits non-zero on any failure.

    tests/ansible/role_test.py [--deb build/packages/orvale_VERSION_ARCH.deb]
                               [--collection kestrune-gpib-VERSION.tar.gz] [--keep]
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness import (TOP, Checks, Failure, ansible_environment, collection_tarball, expect,
                     install_collection, missing_tools, run_playbook, run_tool)

sys.path.insert(0, os.path.join(TOP, 'tests', 'package'))
from deb_test import make_root  # noqa: E402  (the package test's throwaway root)

INSTALL_CHECKS = ('check mode reports the install and installs nothing',
                  'a run installs orvale and the installed orvale runs',
                  'a second run changes nothing')
FOLDER_TASK = 'Make a temporary folder for the package on the station'
INSTALL_TASK = 'Install orvale from the package'
SUMMARY = re.compile(r'^ansible: (\d+) passed, (\d+) failed, (\d+) skipped$', re.M)


class Play:
    """Plays of the role on this machine, or with `root` (the throwaway
    root's path) inside it; the play files, results and Ansible's settings
    stay in `folder`, which the root sees at the same path."""

    def __init__(self, folder, collections, root=None):
        self.folder = folder
        self.root = root
        self.home = os.path.join(folder, 'ansible-home')
        self.env = ansible_environment(self.home, collections,
                                       ANSIBLE_LOCALHOST_WARNING='0',
                                       ANSIBLE_INVENTORY_UNPARSED_WARNING='0')
        self.runs = 0

    def seen(self, path):
        """Where this process sees the play's `path`."""
        return os.path.join(self.root, path.lstrip('/')) if self.root else path

    def run(self, variables, *options):
        """Applies the role to this machine with `variables`; answers (exit
        status, output, the results callback's report)."""
        self.runs += 1
        play = [{'name': 'Install orvale', 'hosts': 'localhost', 'gather_facts': False,
                 'connection': 'local',
                 'vars': {'ansible_python_interpreter': '{{ ansible_playbook_python }}'},
                 'roles': [dict(role='kestrune.gpib.orvale', **variables)]}]
        path = os.path.join(self.folder, 'install-%d.yml' % self.runs)
        with open(self.seen(path), 'w') as out:
            json.dump(play, out, indent=2)
        results = os.path.join(self.folder, 'results-%d.json' % self.runs)
        cmd = ['ansible-playbook', '-i', 'localhost,', path] + list(options)
        if self.root:
            cmd = ['chroot', self.root, '/bin/sh', '-c', 'cd "$0" && exec "$@"',
                   self.folder] + cmd
        return run_playbook(cmd, self.env, self.folder, results,
                            os.path.join(self.folder, 'playbook.log'), self.seen(results))

    def command(self, *args):
        cmd = ['chroot', self.root] + list(args) if self.root else list(args)
        return run_tool(cmd, env=self.env)

    def installed_version(self, package):
        """The installed version of `package`, or None."""
        status, output = self.command('dpkg-query', '-W', '-f', '${Status} ${Version}', package)
        words = output.split()
        if status != 0 or words[:3] != ['install', 'ok', 'installed']:
            return None
        return words[3]


def task_result(report, task):
    """The result of the role's task named `task` (Ansible puts the role's
    name before it)."""
    for entry in report['results']:
        if entry['task'] == task or entry['task'].endswith(' : ' + task):
            return dict(entry['result'], outcome=entry['outcome'])
    return {}


def package_field(deb, field):
    return subprocess.run(['dpkg-deb', '-f', deb, field], stdout=subprocess.PIPE,
                          universal_newlines=True, check=True).stdout.strip()


def install_checks(checks, play, deb):
    package = package_field(deb, 'Package')
    version = package_field(deb, 'Version')
    # This machine's own orvale stays out of the throwaway root.
    if play.installed_version(package):
        play.command('dpkg', '--purge', package)
    print('package %s %s from %s' % (package, version, deb))

    def folder_gone(report):
        path = task_result(report, FOLDER_TASK).get('path')
        expect(path, 'no temporary folder was made')
        expect(not os.path.exists(play.seen(path)), 'the temporary folder %s is left' % path)

    def check_mode():
        status, output, report = play.run({'orvale_deb': deb}, '--check')
        expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output[-3000:]))
        result = task_result(report, INSTALL_TASK)
        expect(result.get('changed') is True, 'install task: %s' % result)
        expect(play.installed_version(package) is None, 'check mode installed %s' % package)
        folder_gone(report)
    checks.run(INSTALL_CHECKS[0], check_mode)

    def first_run():
        status, output, report = play.run({'orvale_deb': deb})
        expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output[-3000:]))
        expect(play.installed_version(package) == version,
               '%s is %s, not %s' % (package, play.installed_version(package), version))
        expect(task_result(report, 'Run the installed orvale').get('outcome') == 'ok',
               'the installed orvale did not run:\n%s' % output[-3000:])
        status, shown = play.command('orvale', '--help')
        expect(status == 0, 'orvale --help exited %d: %s' % (status, shown))
        folder_gone(report)
    checks.run(INSTALL_CHECKS[1], first_run)

    def second_run():
        status, output, report = play.run({'orvale_deb': deb})
        expect(status == 0 and report['stats']['localhost']['changed'] == 0,
               'exit %d, %s' % (status, report['stats'].get('localhost')))
        folder_gone(report)
    checks.run(INSTALL_CHECKS[2], second_run)


def inside(options):
    """The install checks, in a private mount namespace: the throwaway root
    mounted in options.inside."""
    checks = Checks()
    try:
        root = make_root(options.inside)
    except Exception as failure:  # whatever mount or the overlay said
        checks.failed += 1
        print('FAILED: a throwaway root (an overlay of this machine\'s root): %s' % failure)
        return checks.summary()
    install_checks(checks, Play(options.folder, options.collections, root), options.deb)
    return checks.summary()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--deb', help='the package (default: the one in build/packages/)')
    parser.add_argument('--collection', help='the collection tarball (default: build it)')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    parser.add_argument('--inside', help=argparse.SUPPRESS)
    parser.add_argument('--folder', help=argparse.SUPPRESS)
    parser.add_argument('--collections', help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.inside:
        return inside(options)

    checks = Checks()
    missing = missing_tools()
    if missing:
        print('FAILED: %s' % missing)
        print('ansible: 0 passed, 1 failed, 0 skipped')
        return 1

    debs = [options.deb] if options.deb else sorted(
        glob.glob(os.path.join(TOP, 'build', 'packages', '*.deb')))
    folder = tempfile.mkdtemp(prefix='orvale-role-')
    try:
        try:
            collections = install_collection(collection_tarball(options.collection, folder),
                                             folder)
        except Failure as failure:
            checks.failed += 1
            print('FAILED: installing the collection: %s' % failure)
            raise
        play = Play(folder, collections)

        def refuses_without_package():
            for variables, says in (({}, 'orvale_deb'),
                                    ({'orvale_deb': 'orvale.tar.gz'}, 'orvale_deb must name')):
                status, output, report = play.run(variables)
                expect(status != 0, 'the role ran with %s' % variables)
                failed = [entry for entry in report['results'] if entry['outcome'] == 'failed']
                expect(failed and says in failed[0]['result'].get('msg', ''),
                       'with %s: %s' % (variables, output[-2000:]))
                expect(task_result(report, FOLDER_TASK) == {}, 'the role went on: %s' % output)
        checks.run('the role refuses a play without a .deb', refuses_without_package)

        reason = None
        if len(debs) != 1:
            reason = ('no .deb in build/packages/ (the package stage of scripts/test makes it)'
                      if not debs else
                      'more than one .deb in build/packages/: %s' % ', '.join(debs))
        elif os.geteuid() != 0:
            reason = 'installing a package needs root'
        if reason:
            for name in INSTALL_CHECKS:
                checks.skip(name, reason)
        else:
            base = os.path.join(folder, 'throwaway-root')
            os.mkdir(base)
            done = subprocess.run(
                ['unshare', '--mount', '--propagation', 'private', sys.executable,
                 os.path.abspath(__file__), '--inside', base, '--folder', folder,
                 '--collections', collections, '--deb', os.path.abspath(debs[0])],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            counts = SUMMARY.findall(done.stdout)
            print(SUMMARY.sub('', done.stdout).rstrip('\n'), flush=True)
            if counts:
                checks.passed += int(counts[-1][0])
                checks.failed += int(counts[-1][1])
            if done.returncode != 0 and not (counts and int(counts[-1][1])):
                checks.failed += 1
                print('FAILED: the install checks exited %d' % done.returncode)
    except Failure:
        pass
    finally:
        if checks.failed or options.keep:
            print('playbook output kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
