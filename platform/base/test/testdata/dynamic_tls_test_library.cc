// A library with thread-local storage of the general dynamic kind: loaded
// with dlopen, each thread gets its block from the loader's malloc on its
// first use. The leak-check environment test places such a block.

extern "C" {

__attribute__((visibility("default"))) __thread char dynamic_tls_test_block[40];

__attribute__((visibility("default"))) void* dynamic_tls_test_block_of_this_thread() {
  return dynamic_tls_test_block;
}

}  // extern "C"
