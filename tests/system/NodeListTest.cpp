/*
 * Builds one CNodeList of pointers to local integers and checks it after each step, with Walk
 * following only the pNext links, so the last node and the back link are checked separately.
 */
#include <gtest/gtest.h>

#include <vector>

#include "system/CNodeList.h"

namespace {

std::vector<int*> Walk(const CNodeList& list) {
    std::vector<int*> items;
    for (SYS_NODE* node = list.GetFirst(); node; node = node->pNext) items.push_back(static_cast<int*>(node->pData));
    return items;
}

}  // namespace

TEST(NodeList, AppendsFindsAndRemovesTheFirstNodeOfAPointer) {
    int a = 1, b = 2, c = 3;
    CNodeList list;
    EXPECT_TRUE(list.IsEmpty());
    list.Add(&a);
    list.Add(&b);
    list.Add(&a);
    list.Add(&c);
    EXPECT_EQ(Walk(list), (std::vector<int*>{&a, &b, &a, &c}));
    EXPECT_EQ(list.Find(&b)->pData, &b);
    EXPECT_EQ(list.m_bFound, 1);
    EXPECT_EQ(list.Find(nullptr), nullptr);
    EXPECT_EQ(list.m_bFound, 0);

    // The list holds &a twice; one call takes out only the earlier node.
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_EQ(Walk(list), (std::vector<int*>{&b, &a, &c}));
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_EQ(list.m_pLast->pData, &a);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(list.m_pFirst->pData, &a);
    EXPECT_EQ(list.m_pFirst->pPrev, nullptr);
    EXPECT_FALSE(list.Remove(&b));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.m_pLast, nullptr);
}
