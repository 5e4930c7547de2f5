"""What the Ansible tests share: their checks and summary line, orvale run
as a program, the collection built from its sources and installed from its
tarball into a temporary collections path, Ansible's settings kept in a
temporary folder, and one ansible-playbook run read back through the
results callback."""

import glob
import json
import os
import shutil
import stat
import subprocess
import traceback

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ANSIBLE_CFG = os.path.join(TOP, 'ansible', 'ansible.cfg')
COLLECTION = os.path.join(TOP, 'ansible', 'collection')
CALLBACKS = os.path.join(TOP, 'tests', 'ansible', 'callback_plugins')


class Failure(Exception):
    pass


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def run(self, name, body):
        try:
            body()
        except Failure as failure:
            self.failed += 1
            print('FAILED: %s: %s' % (name, failure), flush=True)
        except Exception:  # a check that breaks fails alone, with its traceback
            self.failed += 1
            print('FAILED: %s:\n%s' % (name, traceback.format_exc()), flush=True)
        else:
            self.passed += 1
            print('ok: %s' % name, flush=True)

    def skip(self, name, reason):
        self.skipped += 1
        print('skipped: %s: %s' % (name, reason), flush=True)

    def summary(self):
        """Prints the line scripts/test counts; answers the exit status."""
        print('ansible: %d passed, %d failed, %d skipped'
              % (self.passed, self.failed, self.skipped))
        return 0 if self.failed == 0 else 1


def expect(condition, what):
    if not condition:
        raise Failure(what)


def missing_tools(orvale=None):
    """Why the tests cannot run (ansible-playbook or orvale missing), or
    None."""
    if not shutil.which('ansible-playbook'):
        return 'ansible-playbook is not installed (Debian package ansible-core)'
    if orvale is not None and not os.access(orvale, os.X_OK):
        return '%s is not built' % orvale
    return None


def run_tool(cmd, **options):
    """Runs `cmd`; answers (exit status, what it printed on both streams)."""
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, stdin=subprocess.DEVNULL, **options)
    return done.returncode, done.stdout


def collection_tarball(given, folder):
    """The collection's tarball: `given`, else one built now from
    ansible/collection into `folder` with ansible-galaxy collection build."""
    if given:
        return os.path.abspath(given)
    status, output = run_tool(['ansible-galaxy', 'collection', 'build', COLLECTION,
                               '--output-path', folder, '--force'],
                              env=dict(os.environ, ANSIBLE_HOME=os.path.join(folder, 'galaxy')))
    built = glob.glob(os.path.join(folder, 'kestrune-gpib-*.tar.gz'))
    if status != 0 or len(built) != 1:
        raise Failure('ansible-galaxy collection build failed (%d):\n%s' % (status, output))
    return built[0]


def install_collection(tarball, folder):
    """Installs the tarball as a user would (ansible-galaxy collection
    install, no network) into a collections path under `folder`; answers
    that path."""
    path = os.path.join(folder, 'collections')
    status, output = run_tool(['ansible-galaxy', 'collection', 'install', '--offline',
                               '-p', path, tarball],
                              env=dict(os.environ, ANSIBLE_HOME=os.path.join(folder, 'galaxy'),
                                       ANSIBLE_COLLECTIONS_PATH=path))
    if status != 0 or not os.path.isdir(os.path.join(path, 'ansible_collections', 'kestrune',
                                                     'gpib')):
        raise Failure('ansible-galaxy collection install %s failed (%d):\n%s'
                      % (tarball, status, output))
    return path


def run_orvale(orvale, *args):
    """Runs orvale with `args`; answers what it printed, or raises Failure
    when it exits non-zero."""
    cmd = [orvale] + list(args)
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise Failure('%s exited %d: %s%s' % (' '.join(cmd), done.returncode,
                                              done.stdout, done.stderr))
    return done.stdout


def add_board(orvale, store, number, name, *settings):
    """`orvale system add` of one board into `store`."""
    args = ['system', 'add', '--store', store, '--number', str(number), '--name', name]
    for setting in settings:
        args += ['--set', setting]
    run_orvale(orvale, *args)


def ansible_environment(home, collections, **more):
    """This process's environment without Ansible's or orvale's settings,
    with Ansible's home, temporary folders and callbacks under `home`, and
    only the collections installed in `collections`."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith('ANSIBLE_') and k != 'ORVALE_STORE'}
    env.update(
        ANSIBLE_CONFIG=ANSIBLE_CFG,
        ANSIBLE_HOME=home,
        ANSIBLE_COLLECTIONS_PATH=collections,
        ANSIBLE_COLLECTIONS_SCAN_SYS_PATH='0',
        ANSIBLE_LOCAL_TEMP=os.path.join(home, 'tmp'),
        ANSIBLE_REMOTE_TEMP=os.path.join(home, 'remote-tmp'),
        ANSIBLE_NOCOLOR='1',
        ANSIBLE_RETRY_FILES_ENABLED='0',
        ANSIBLE_CALLBACK_PLUGINS=CALLBACKS,
        ANSIBLE_CALLBACKS_ENABLED='results_file',
        ANSIBLE_STDOUT_CALLBACK='default',
        # Ansible runs only in a UTF-8 locale, whatever the caller's is.
        LC_ALL='C.UTF-8',
    )
    env.update(more)
    return env


def contents(folder, skip=()):
    """Every file's bytes and every folder under `folder`, by relative path
    ('/' after a folder's); a large file by its size and time."""
    found = {}
    for top, folders, files in os.walk(folder):
        relative = os.path.relpath(top, folder)
        folders[:] = [name for name in folders
                      if os.path.normpath(os.path.join(relative, name)) not in skip]
        for name in folders:
            found[os.path.normpath(os.path.join(relative, name)) + '/'] = b''
        for name in files:
            path = os.path.join(top, name)
            key = os.path.normpath(os.path.join(relative, name))
            if key in skip:
                continue
            info = os.lstat(path)
            if not stat.S_ISREG(info.st_mode):
                found[key] = b'(no regular file)'
            elif info.st_size > (1 << 20):
                found[key] = ('%d bytes at %d' % (info.st_size, info.st_mtime_ns)).encode()
            else:
                with open(path, 'rb') as handle:
                    found[key] = handle.read()
    return found


def differences(before, after):
    """What `contents` found made, removed and changed between two looks, in
    words, or '' when nothing."""
    made = sorted(set(after) - set(before))
    gone = sorted(set(before) - set(after))
    changed = sorted(name for name in set(before) & set(after) if before[name] != after[name])
    if not (made or gone or changed):
        return ''
    return 'made %s, removed %s, changed %s' % (made, gone, changed)


def remote_temporary_files(home):
    """What Ansible left in the stations' temporary folder (the local
    stations share ANSIBLE_REMOTE_TEMP under `home`)."""
    folder = os.path.join(home, 'remote-tmp')
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def run_playbook(cmd, env, cwd, results, log, results_seen=None):
    """Runs `cmd` (an ansible-playbook command line) with the results
    callback writing `results`, appends what it printed to `log`; answers
    (exit status, what it printed, the callback's report). `results_seen`
    is where this process finds `results`, when ansible-playbook sees
    another root."""
    done = subprocess.run(cmd, env=dict(env, ROLLOUT_RESULTS_FILE=results), cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, stdin=subprocess.DEVNULL)
    with open(log, 'a') as out:
        out.write('$ %s\n%s\n' % (' '.join(cmd), done.stdout))
    results = results_seen or results
    if not os.path.exists(results):
        raise Failure('ansible-playbook wrote no results (exit %d):\n%s'
                      % (done.returncode, done.stdout[-3000:]))
    with open(results) as report:
        return done.returncode, done.stdout, json.load(report)
