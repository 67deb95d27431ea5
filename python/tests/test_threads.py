"""Threads calling the package at once get the results a lone caller gets:
the library's state is guarded by the package's lock."""
import threading

import dravin

MOLECULES = ["CCO", "c1ccccc1C(=O)O", "C[C@H](N)C(=O)O", "C1CCCCC1N", "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
             "O=C1CCCN1", "C/C=C/C=O", "OCC(O)CO"]


def test_threads_get_the_same_results_as_one_caller():
    expected = {s: (dravin.embed(s), dravin.depict(s), dravin.inspect(s)) for s in MOLECULES}
    failures = []
    start = threading.Barrier(4)

    def work(offset):
        start.wait()
        for k in range(3 * len(MOLECULES)):
            s = MOLECULES[(k + offset) % len(MOLECULES)]
            got = (dravin.embed(s), dravin.depict(s), dravin.inspect(s))
            if got != expected[s]:
                failures.append((offset, s))

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_a_batch_and_single_calls_in_other_threads_do_not_mix():
    expected = [dravin.embed(s) for s in MOLECULES]
    singles = []

    def single_calls():
        for s in MOLECULES:
            singles.append(dravin.embed(s))

    thread = threading.Thread(target=single_calls)
    thread.start()
    batch = list(dravin.embed_many(MOLECULES, jobs=2))
    thread.join()
    assert batch == expected
    assert singles == expected
