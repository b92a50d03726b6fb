#pragma once

// Integer and floating-point geometry shared by the window, the UI and the map:
// TPoint, TSize and TRect. A rectangle is held as its four edges, inclusive:
// right = left + width - 1 and bottom = top + height - 1; the empty rectangle has
// left/top 0 and right/bottom -1.

#include <algorithm>

template<typename T>
struct TPoint
{
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T x_, T y_) : x(x_), y(y_) {}

    constexpr bool isNull() const { return x == T{} && y == T{}; }

    constexpr TPoint operator+(const TPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr TPoint operator-(const TPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr TPoint operator-() const { return {-x, -y}; }
    constexpr TPoint operator*(T f) const { return {x * f, y * f}; }
    constexpr TPoint operator/(T f) const { return {x / f, y / f}; }
    constexpr TPoint& operator+=(const TPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr TPoint& operator-=(const TPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr TPoint& operator*=(T f)
    {
        x *= f;
        y *= f;
        return *this;
    }
    constexpr TPoint& operator/=(T f)
    {
        x /= f;
        y /= f;
        return *this;
    }

    constexpr bool operator==(const TPoint&) const = default;
};

template<typename T>
struct TSize
{
    T w{-1};
    T h{-1};

    constexpr TSize() = default;
    constexpr TSize(T width_, T height_) : w(width_), h(height_) {}

    constexpr T width() const { return w; }
    constexpr T height() const { return h; }
    constexpr void setWidth(T v) { w = v; }
    constexpr void setHeight(T v) { h = v; }
    constexpr void resize(T width_, T height_)
    {
        w = width_;
        h = height_;
    }

    // Valid: both dimensions at least 0; empty: either dimension below 1.
    constexpr bool isValid() const { return w >= T{} && h >= T{}; }
    constexpr bool isEmpty() const { return w < T{1} || h < T{1}; }
    constexpr T area() const { return w * h; }

    constexpr TSize operator+(const TSize& o) const { return {w + o.w, h + o.h}; }
    constexpr TSize operator-(const TSize& o) const { return {w - o.w, h - o.h}; }
    constexpr TSize operator*(T f) const { return {w * f, h * f}; }
    constexpr TSize operator/(T f) const { return {w / f, h / f}; }

    constexpr bool operator==(const TSize&) const = default;

    constexpr TPoint<T> toPoint() const { return {w, h}; }
};

template<typename T>
struct TRect
{
    T x1{0};
    T y1{0};
    T x2{-1};
    T y2{-1};

    constexpr TRect() = default;
    constexpr TRect(T left, T top, T width, T height) : x1(left), y1(top), x2(left + width - 1), y2(top + height - 1) {}
    constexpr TRect(const TPoint<T>& topLeft, const TSize<T>& size)
        : x1(topLeft.x), y1(topLeft.y), x2(topLeft.x + size.w - 1), y2(topLeft.y + size.h - 1)
    {}
    constexpr TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight)
        : x1(topLeft.x), y1(topLeft.y), x2(bottomRight.x), y2(bottomRight.y)
    {}

    constexpr T left() const { return x1; }
    constexpr T top() const { return y1; }
    constexpr T right() const { return x2; }
    constexpr T bottom() const { return y2; }
    constexpr T x() const { return x1; }
    constexpr T y() const { return y1; }
    constexpr T width() const { return x2 - x1 + 1; }
    constexpr T height() const { return y2 - y1 + 1; }
    constexpr TPoint<T> topLeft() const { return {x1, y1}; }
    constexpr TPoint<T> bottomRight() const { return {x2, y2}; }
    constexpr TSize<T> size() const { return {width(), height()}; }

    constexpr bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }
    constexpr bool isEmpty() const { return x1 > x2 || y1 > y2; }
    constexpr bool isValid() const { return x1 <= x2 && y1 <= y2; }

    constexpr void setLeft(T v) { x1 = v; }
    constexpr void setTop(T v) { y1 = v; }
    constexpr void setRight(T v) { x2 = v; }
    constexpr void setBottom(T v) { y2 = v; }
    constexpr void setWidth(T v) { x2 = x1 + v - 1; }
    constexpr void setHeight(T v) { y2 = y1 + v - 1; }
    constexpr void setSize(const TSize<T>& s)
    {
        setWidth(s.w);
        setHeight(s.h);
    }
    constexpr void setRect(T left, T top, T width, T height) { *this = TRect(left, top, width, height); }

    // Moves the rectangle keeping its size.
    constexpr void moveTo(const TPoint<T>& p)
    {
        x2 += p.x - x1;
        y2 += p.y - y1;
        x1 = p.x;
        y1 = p.y;
    }
    constexpr void translate(const TPoint<T>& d)
    {
        x1 += d.x;
        x2 += d.x;
        y1 += d.y;
        y2 += d.y;
    }

    constexpr bool contains(const TPoint<T>& p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
    constexpr bool intersects(const TRect& o) const
    {
        return isValid() && o.isValid() && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2;
    }
    constexpr TRect intersection(const TRect& o) const
    {
        if (!intersects(o))
            return {};
        return TRect(TPoint<T>{std::max(x1, o.x1), std::max(y1, o.y1)},
                     TPoint<T>{std::min(x2, o.x2), std::min(y2, o.y2)});
    }
    constexpr TRect united(const TRect& o) const
    {
        if (!isValid())
            return o;
        if (!o.isValid())
            return *this;
        return TRect(TPoint<T>{std::min(x1, o.x1), std::min(y1, o.y1)},
                     TPoint<T>{std::max(x2, o.x2), std::max(y2, o.y2)});
    }

    constexpr bool operator==(const TRect&) const = default;
};

using Point = TPoint<int>;
using PointF = TPoint<float>;
using Size = TSize<int>;
using SizeF = TSize<float>;
using Rect = TRect<int>;
using RectF = TRect<float>;
