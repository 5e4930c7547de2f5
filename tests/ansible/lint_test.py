#!/usr/bin/env python3
"""Lints the collection kestrune.gpib as installed from its tarball, with
nothing from outside Debian's archive.

`ansible-test sanity` runs every test whose requirements it need not
download; those it would download for (validate-modules, import, pylint,
pep8, yamllint, ansible-doc, runtime-metadata) are skipped there, and all
but import run here directly instead, with Debian's tools and ansible-test's
own scripts and settings (each one check):
  - ansible-test sanity (the rest of its tests);
  - validate-modules (ansible-test's script, Debian's voluptuous) over the
    modules, heeding the collection's tests/sanity ignore file;
  - runtime-metadata (ansible-test's script) on meta/runtime.yml;
  - ansible-doc of every module, the filter and the role;
  - Debian's pylint with ansible-test's collection settings and plugins;
  - Debian's pycodestyle as ansible-test's pep8 runs it, also over
    tests/ansible;
  - Debian's yamllint through ansible-test's runner: the collection's YAML,
    the documentation inside its plugins, and the example playbooks;
and, besides ansible-test, Debian's ansible-lint (offline, its production
profile) over the role and the example playbooks.
Prints one line per check and ends with "ansible: N passed, M failed,
K skipped"; exits non-zero on any failure.

    tests/ansible/lint_test.py [--collection kestrune-gpib-VERSION.tar.gz] [--keep]
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

from harness import (TOP, Checks, Failure, collection_tarball, expect, install_collection,
                     missing_tools, run_tool)

EXAMPLES = os.path.join(TOP, 'ansible', 'examples')
TESTS = os.path.join(TOP, 'tests', 'ansible')

# ansible-test's sanity tests that install requirements from outside.
DOWNLOADING = ('validate-modules', 'import', 'pylint', 'pep8', 'yamllint', 'ansible-doc',
               'runtime-metadata')
# Debian's packages of the tools run here.
TOOLS = (('pylint', 'pylint'), ('pycodestyle', 'pycodestyle'), ('yamllint', 'yamllint'),
         ('ansible-lint', 'ansible-lint'), ('ansible-test', 'ansible-core'))


def ansible_python():
    """The Python that runs ansible-test (and so ansible's own modules)."""
    with open(shutil.which('ansible-test')) as program:
        first = program.readline()
    words = first[2:].split() if first.startswith('#!') else []
    if words and os.path.basename(words[0]) == 'env':
        words = words[1:]
    return shutil.which(words[0]) if words else sys.executable


class Lint:
    def __init__(self, folder, collections):
        self.folder = folder
        self.collections = collections
        self.root = os.path.join(collections, 'ansible_collections', 'kestrune', 'gpib')
        self.python = ansible_python()
        self.sanity = subprocess.run(
            [self.python, '-c', 'import os, ansible_test; print(os.path.join(os.path.dirname('
             'ansible_test.__file__), "_util", "controller", "sanity"))'],
            stdout=subprocess.PIPE, universal_newlines=True, check=True).stdout.strip()
        with open(os.path.join(self.root, 'MANIFEST.json')) as manifest:
            self.version = json.load(manifest)['collection_info']['version']
        home = os.path.join(folder, 'home')
        os.makedirs(home, exist_ok=True)
        # ansible-test keeps its cache in ~/.ansible; pylint its data in
        # PYLINTHOME. Both stay in the temporary folder.
        self.env = dict((k, v) for k, v in os.environ.items() if not k.startswith('ANSIBLE_'))
        self.env.update(HOME=home, ANSIBLE_HOME=os.path.join(home, '.ansible'),
                        ANSIBLE_COLLECTIONS_PATH=collections,
                        ANSIBLE_COLLECTIONS_SCAN_SYS_PATH='0', ANSIBLE_NOCOLOR='1',
                        PYLINTHOME=os.path.join(folder, 'pylint'), LC_ALL='C.UTF-8')

    def run(self, cmd, **more):
        return run_tool(cmd, cwd=self.root, env=dict(self.env, **more))

    def files(self, pattern):
        return sorted(os.path.relpath(path, self.root)
                      for path in glob.glob(os.path.join(self.root, pattern), recursive=True))

    def python_files(self):
        return [path for path in self.files('plugins/**/*.py')
                if os.path.basename(path) != '__init__.py']

    def ignored(self):
        """The (path, test:code) pairs of the collection's ignore file."""
        found = set()
        for name in self.files('tests/sanity/ignore-*.txt'):
            with open(os.path.join(self.root, name)) as ignores:
                for line in ignores:
                    entry = line.split(' # ', 1)[0].split()
                    if len(entry) == 2:
                        found.add((entry[0], entry[1]))
        return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--collection', help='the collection tarball (default: build it)')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    options = parser.parse_args()

    checks = Checks()
    missing = missing_tools() or next(('%s is not installed (Debian package %s)' % tool
                                       for tool in TOOLS if not shutil.which(tool[0])), None)
    if missing:
        print('FAILED: %s' % missing)
        print('ansible: 0 passed, 1 failed, 0 skipped')
        return 1

    folder = tempfile.mkdtemp(prefix='orvale-lint-')
    try:
        try:
            lint = Lint(folder, install_collection(collection_tarball(options.collection, folder),
                                                   folder))
        except (Failure, subprocess.CalledProcessError) as failure:
            checks.failed += 1
            print('FAILED: installing the collection: %s' % failure)
            raise Failure(str(failure))
        version = subprocess.run([lint.python, '-c', 'import sys; print("%d.%d" % '
                                  'sys.version_info[:2])'], stdout=subprocess.PIPE,
                                 universal_newlines=True, check=True).stdout.strip()

        def sanity():
            cmd = ['ansible-test', 'sanity', '--python', version, '--color', 'no']
            for test in DOWNLOADING:
                cmd += ['--skip-test', test]
            status, output = lint.run(cmd)
            expect(status == 0, 'ansible-test sanity exited %d:\n%s' % (status, output[-5000:]))
            ran = [line for line in output.splitlines() if line.startswith('Running sanity test')]
            expect(len(ran) >= 20, 'ansible-test ran only %d tests:\n%s' % (len(ran), output))
            print('  ansible-test ran %d sanity tests' % len(ran))
        checks.run('ansible-test sanity, every test that downloads nothing', sanity)

        def validate_modules():
            script = os.path.join(lint.sanity, 'validate-modules', 'validate.py')
            base = [lint.python, script, '--format', 'json', '--arg-spec',
                    '--collection', 'ansible_collections/kestrune/gpib',
                    '--collection-version', lint.version]
            ignored = lint.ignored()
            errors = []
            # ansible-core 2.14's ansible-test validates modules only; the
            # filter's documentation is ansible-doc's to read.
            done = subprocess.run(base + lint.files('plugins/modules/*.py'), cwd=lint.root,
                                  env=lint.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  universal_newlines=True)
            expect(done.returncode in (0, 3) and not done.stderr,
                   'validate-modules exited %d: %s' % (done.returncode, done.stderr))
            for path, found in json.loads(done.stdout).items():
                for error in found['errors']:
                    if (path, 'validate-modules:' + error['code']) not in ignored:
                        errors.append('%s: %s: %s' % (path, error['code'], error['msg']))
            expect(not errors, '\n'.join(errors))
        checks.run('validate-modules, run directly', validate_modules)

        def runtime_metadata():
            status, output = lint.run([lint.python, os.path.join(
                lint.sanity, 'code-smell', 'runtime-metadata.py'), 'meta/runtime.yml'])
            expect(status == 0 and not output.strip(), output)
        checks.run('runtime-metadata, run directly', runtime_metadata)

        def ansible_doc():
            for plugin_type, name in (('module', 'gpib_config'), ('module', 'gpib_info'),
                                      ('module', 'backup_record'), ('filter', 'board_drift'),
                                      ('role', 'orvale')):
                full = 'kestrune.gpib.' + name
                for form in (['--json'], []):
                    done = subprocess.run(['ansible-doc', '-t', plugin_type] + form + [full],
                                          cwd=lint.folder, env=lint.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          universal_newlines=True)
                    expect(done.returncode == 0 and not done.stderr.strip(),
                           'ansible-doc -t %s %s exited %d: %s'
                           % (plugin_type, full, done.returncode, done.stderr))
                    if form:
                        expect(json.loads(done.stdout).get(full), 'no documentation of %s' % full)
        checks.run('ansible-doc of every module, the filter and the role', ansible_doc)

        def pylint():
            plugins = os.path.join(lint.sanity, 'pylint', 'plugins')
            status, output = lint.run(
                [lint.python, '-m', 'pylint', '--jobs', '0', '--reports', 'n',
                 '--max-line-length', '160', '--max-complexity', '20',
                 '--rcfile', os.path.join(lint.sanity, 'pylint', 'config', 'collection.cfg'),
                 '--load-plugins', 'deprecated,string_format,unwanted,pylint.extensions.mccabe',
                 '--collection-name', 'kestrune.gpib', '--collection-version', lint.version]
                + lint.python_files(),
                PYTHONPATH=os.pathsep.join([lint.collections, plugins]),
                ANSIBLE_TEST_MODULES_PATH=os.path.join(lint.root, 'plugins', 'modules') + os.sep,
                ANSIBLE_TEST_MODULE_UTILS_PATH=os.path.join(lint.root, 'plugins',
                                                            'module_utils') + os.sep)
            expect(status == 0, 'pylint exited %d:\n%s' % (status, output))
        checks.run('pylint with ansible-test\'s settings', pylint)

        def pycodestyle():
            with open(os.path.join(lint.sanity, 'pep8', 'current-ignore.txt')) as ignores:
                ignore = ','.join(line.strip() for line in ignores if line.strip())
            tests = sorted(glob.glob(os.path.join(TESTS, '*.py')) +
                           glob.glob(os.path.join(TESTS, 'callback_plugins', '*.py')))
            status, output = lint.run(['pycodestyle', '--max-line-length', '160',
                                       '--config', '/dev/null', '--ignore', ignore]
                                      + lint.python_files() + tests)
            expect(status == 0, 'pycodestyle exited %d:\n%s' % (status, output))
        checks.run('pycodestyle as ansible-test\'s pep8', pycodestyle)

        def yamllint():
            paths = (lint.files('**/*.yml') + lint.python_files() +
                     sorted(glob.glob(os.path.join(EXAMPLES, '*.yml'))))
            status, output = lint.run([lint.python, os.path.join(lint.sanity, 'yamllint',
                                                                 'yamllinter.py')] + paths)
            expect(status == 0, 'yamllint exited %d:\n%s' % (status, output))
            messages = json.loads(output)['messages']
            expect(not messages, '\n'.join('%(path)s:%(line)s:%(column)s: %(message)s' % m
                                           for m in messages))
            print('  yamllint read %d files' % len(paths))
        checks.run('yamllint as ansible-test\'s, and over the examples', yamllint)

        def ansible_lint():
            # The examples, copied beside a collections folder that holds the
            # installed collection, where ansible-lint's syntax check finds it.
            project = os.path.join(folder, 'lint-project')
            os.makedirs(os.path.join(project, 'examples', 'collections'))
            for path in glob.glob(os.path.join(EXAMPLES, '*')):
                shutil.copy(path, os.path.join(project, 'examples'))
            os.symlink(os.path.join(lint.collections, 'ansible_collections'),
                       os.path.join(project, 'examples', 'collections', 'ansible_collections'))
            playbooks = sorted(glob.glob(os.path.join(project, 'examples', '*.yml')))
            for cwd, targets in ((lint.root, ['roles/orvale']), (project, playbooks)):
                done = subprocess.run(['ansible-lint', '--offline', '--nocolor'] + targets,
                                      cwd=cwd, env=lint.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, universal_newlines=True)
                expect(done.returncode == 0 and 'Passed with production profile' in done.stdout,
                       'ansible-lint %s exited %d:\n%s'
                       % (' '.join(targets), done.returncode, done.stdout[-4000:]))
        checks.run('ansible-lint over the role and the examples', ansible_lint)
    except Failure:
        pass
    finally:
        if checks.failed or options.keep:
            print('the installed collection and the tools\' output kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
