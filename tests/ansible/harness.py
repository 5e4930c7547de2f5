"""What the Ansible tests share: their checks and summary line, orvale run
as a program, Ansible's settings kept in a temporary folder, and one
ansible-playbook run read back through the results callback."""

import json
import os
import shutil
import subprocess

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ANSIBLE_CFG = os.path.join(TOP, 'ansible', 'ansible.cfg')
CALLBACKS = os.path.join(TOP, 'tests', 'ansible', 'callback_plugins')


class Failure(Exception):
    pass


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, name, body):
        try:
            body()
        except Failure as failure:
            self.failed += 1
            print('FAILED: %s: %s' % (name, failure), flush=True)
        else:
            self.passed += 1
            print('ok: %s' % name, flush=True)

    def summary(self):
        """Prints the line scripts/test counts; answers the exit status."""
        print('ansible: %d passed, %d failed' % (self.passed, self.failed))
        return 0 if self.failed == 0 else 1


def expect(condition, what):
    if not condition:
        raise Failure(what)


def missing_tools(orvale):
    """Why the tests cannot run (ansible-playbook or orvale missing), or
    None."""
    if not shutil.which('ansible-playbook'):
        return 'ansible-playbook is not installed (Debian package ansible-core)'
    if not os.access(orvale, os.X_OK):
        return '%s is not built' % orvale
    return None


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


def ansible_environment(home, **more):
    """This process's environment without Ansible's or orvale's settings,
    with Ansible's home, temporary folders and callbacks under `home`."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith('ANSIBLE_') and k != 'ORVALE_STORE'}
    env.update(
        ANSIBLE_CONFIG=ANSIBLE_CFG,
        ANSIBLE_HOME=home,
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


def run_playbook(cmd, env, cwd, results, log):
    """Runs `cmd` (an ansible-playbook command line) with the results
    callback writing `results`, appends what it printed to `log`; answers
    (exit status, what it printed, the callback's report)."""
    done = subprocess.run(cmd, env=dict(env, ROLLOUT_RESULTS_FILE=results), cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, stdin=subprocess.DEVNULL)
    with open(log, 'a') as out:
        out.write('$ %s\n%s\n' % (' '.join(cmd), done.stdout))
    if not os.path.exists(results):
        raise Failure('ansible-playbook wrote no results (exit %d):\n%s'
                      % (done.returncode, done.stdout[-3000:]))
    with open(results) as report:
        return done.returncode, done.stdout, json.load(report)
