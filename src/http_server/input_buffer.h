// The bytes a connection received and has not parsed yet. One owner thread
// at a time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace lumivex::http {

class InputBuffer {
 public:
  std::string_view view() const { return {data_.data() + begin_, end_ - begin_}; }
  bool empty() const { return begin_ == end_; }

  void consume(std::size_t n) {
    begin_ += n;
    if (begin_ == end_) begin_ = end_ = 0;
  }

  // Room for at least `min` more bytes at the end; fill it, then commit().
  char* space(std::size_t min) {
    if (data_.size() - end_ < min) {
      if (begin_ > 0) {
        std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      if (data_.size() - end_ < min) data_.resize(end_ + min);
    }
    return data_.data() + end_;
  }
  std::size_t space_size() const { return data_.size() - end_; }
  void commit(std::size_t n) { end_ += n; }

  // Keeps a copy of `n` bytes at the end, growing by what they need.
  void append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    std::memcpy(space(n), bytes, n);
    commit(n);
  }

  // Gives the memory back while nothing is held, so an idle connection
  // costs no buffer.
  void release() {
    if (begin_ == end_) {
      std::vector<char>().swap(data_);
      begin_ = end_ = 0;
    }
  }

 private:
  std::vector<char> data_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace lumivex::http
