#!/usr/bin/env python3
"""Runs the role kestrune.gpib.orvale (the collection installed from its
tarball) on this machine with orvale's Debian package from build/packages/.

The checks:
  - the role refuses a play that names no .deb (always run);
  - with a package (and as root): check mode reports the install and
    installs nothing; a run installs the package and the installed orvale
    runs; a second run changes nothing; no run leaves its temporary folder.
Without a package in build/packages/ (the packaging makes it) or when not
run as root, the install checks are skipped, each with the reason. A package
that was not installed before the test is purged after it.
Prints one line per check and ends with "ansible: N passed, M failed,
K skipped"; exits non-zero on any failure.

    tests/ansible/role_test.py [--deb build/packages/orvale_VERSION_ARCH.deb]
                               [--collection kestrune-gpib-VERSION.tar.gz] [--keep]
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

from harness import (TOP, Checks, Failure, ansible_environment, collection_tarball, expect,
                     install_collection, missing_tools, run_playbook, run_tool)

INSTALL_CHECKS = ('check mode reports the install and installs nothing',
                  'a run installs orvale and the installed orvale runs',
                  'a second run changes nothing')
FOLDER_TASK = 'Make a temporary folder for the package on the station'
INSTALL_TASK = 'Install orvale from the package'


def package_field(deb, field):
    return subprocess.run(['dpkg-deb', '-f', deb, field], stdout=subprocess.PIPE,
                          universal_newlines=True, check=True).stdout.strip()


def installed_version(package):
    """The installed version of `package`, or None."""
    done = subprocess.run(['dpkg-query', '-W', '-f', '${Status} ${Version}', package],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          universal_newlines=True)
    words = done.stdout.split()
    if done.returncode != 0 or words[:3] != ['install', 'ok', 'installed']:
        return None
    return words[3]


class Play:
    def __init__(self, folder, collections):
        self.folder = folder
        self.home = os.path.join(folder, 'ansible-home')
        self.env = ansible_environment(self.home, collections,
                                       ANSIBLE_LOCALHOST_WARNING='0',
                                       ANSIBLE_INVENTORY_UNPARSED_WARNING='0')
        self.runs = 0

    def run(self, variables, *options):
        """Applies the role to this machine with `variables`; answers (exit
        status, output, the results callback's report)."""
        self.runs += 1
        play = [{'name': 'Install orvale', 'hosts': 'localhost', 'gather_facts': False,
                 'connection': 'local',
                 'vars': {'ansible_python_interpreter': '{{ ansible_playbook_python }}'},
                 'roles': [dict(role='kestrune.gpib.orvale', **variables)]}]
        path = os.path.join(self.folder, 'install-%d.yml' % self.runs)
        with open(path, 'w') as out:
            json.dump(play, out, indent=2)
        results = os.path.join(self.folder, 'results-%d.json' % self.runs)
        return run_playbook(['ansible-playbook', '-i', 'localhost,', path] + list(options),
                            self.env, self.folder, results,
                            os.path.join(self.folder, 'playbook.log'))


def task_result(report, task):
    """The result of the role's task named `task` (Ansible puts the role's
    name before it)."""
    for entry in report['results']:
        if entry['task'] == task or entry['task'].endswith(' : ' + task):
            return dict(entry['result'], outcome=entry['outcome'])
    return {}


def folder_gone(report):
    path = task_result(report, FOLDER_TASK).get('path')
    expect(path, 'no temporary folder was made')
    expect(not os.path.exists(path), 'the temporary folder %s is left' % path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--deb', help='the package (default: the one in build/packages/)')
    parser.add_argument('--collection', help='the collection tarball (default: build it)')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    options = parser.parse_args()

    checks = Checks()
    missing = missing_tools()
    if missing:
        print('FAILED: %s' % missing)
        print('ansible: 0 passed, 1 failed, 0 skipped')
        return 1

    debs = [options.deb] if options.deb else sorted(
        glob.glob(os.path.join(TOP, 'build', 'packages', '*.deb')))
    folder = tempfile.mkdtemp(prefix='orvale-role-')
    package = None
    before = None
    try:
        try:
            play = Play(folder, install_collection(collection_tarball(options.collection, folder),
                                                   folder))
        except Failure as failure:
            checks.failed += 1
            print('FAILED: installing the collection: %s' % failure)
            raise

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
            reason = ('no .deb in build/packages/ (the packaging makes it)' if not debs else
                      'more than one .deb in build/packages/: %s' % ', '.join(debs))
        elif os.geteuid() != 0:
            reason = 'installing a package needs root'
        if reason:
            for name in INSTALL_CHECKS:
                checks.skip(name, reason)
            return checks.summary()

        deb = os.path.abspath(debs[0])
        package = package_field(deb, 'Package')
        version = package_field(deb, 'Version')
        before = installed_version(package)
        print('package %s %s from %s (installed before: %s)' % (package, version, deb,
                                                                before or 'no'))

        def check_mode():
            status, output, report = play.run({'orvale_deb': deb}, '--check')
            expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output[-3000:]))
            result = task_result(report, INSTALL_TASK)
            expect(result.get('changed') is (before != version), 'install task: %s' % result)
            expect(installed_version(package) == before, 'check mode changed what is installed')
            folder_gone(report)
        checks.run(INSTALL_CHECKS[0], check_mode)

        def first_run():
            status, output, report = play.run({'orvale_deb': deb})
            expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output[-3000:]))
            expect(installed_version(package) == version,
                   '%s is %s, not %s' % (package, installed_version(package), version))
            expect(task_result(report, 'Run the installed orvale').get('outcome') == 'ok',
                   'the installed orvale did not run:\n%s' % output[-3000:])
            status, shown = run_tool(['orvale', '--help'])
            expect(status == 0, 'orvale --help exited %d: %s' % (status, shown))
            folder_gone(report)
        checks.run(INSTALL_CHECKS[1], first_run)

        def second_run():
            status, output, report = play.run({'orvale_deb': deb})
            expect(status == 0 and report['stats']['localhost']['changed'] == 0,
                   'exit %d, %s' % (status, report['stats'].get('localhost')))
            folder_gone(report)
        checks.run(INSTALL_CHECKS[2], second_run)
    except Failure:
        pass
    finally:
        if package and before is None and installed_version(package):
            status, output = run_tool(['dpkg', '--purge', package])
            if status != 0:
                checks.failed += 1
                print('FAILED: purging %s after the test: %s' % (package, output))
        if checks.failed or options.keep:
            print('playbook output kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
